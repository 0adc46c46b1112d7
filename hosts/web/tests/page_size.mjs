// The page's size as a first visit fetches it: every file the service worker
// keeps (the whole page), compressed as a server sends it (gzip; the PNG icons
// as they are). For the size check and the benchmark.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

export const firstVisitBudget = 135_000;

export const sentSize = (dir, name) => {
  const bytes = readFileSync(join(dir, name));
  return name.endsWith('.png') ? bytes.length : gzipSync(bytes).length;
};

// The files of the first visit and their sizes as sent, from the service worker's
// list, less those it keeps only once the browser asks for them (the installed app's icons).
export function firstVisitSizes(dir) {
  const worker = readFileSync(join(dir, 'sw.js'), 'utf8');
  const names = (list) => [...worker.match(new RegExp(`const ${list} = \\[([^\\]]*)\\]`))[1].matchAll(/'([^']+)'/g)]
    .map((m) => m[1]);
  const later = names('later');
  const listed = names('files').filter((name) => !later.includes(name));
  return new Map([...new Set(['index.html', ...listed, 'sw.js'])].map((name) => [name, sentSize(dir, name)]));
}
