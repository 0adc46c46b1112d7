// The page's first visit stays within its budget; the online module, loaded
// only when a player asks for online play, is outside it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { firstVisitBudget, firstVisitSizes } from './page_size.mjs';
import { pageDir } from './screen.mjs';

test('the first visit is within 127 kB, the online module apart', () => {
  const sizes = firstVisitSizes(pageDir);
  assert.ok(sizes.has('quorvix.wasm') && sizes.has('quorvix.js') && sizes.has('loader.js'), 'the page is all there');
  assert.ok(!sizes.has('online.js'), 'the online module is not fetched at the first visit');
  const total = [...sizes.values()].reduce((sum, size) => sum + size, 0);
  const listing = [...sizes].map(([name, size]) => `${name} ${size}`).join(', ');
  assert.ok(total <= firstVisitBudget, `the first visit is ${total} bytes, over ${firstVisitBudget}: ${listing}`);
});
