// The page's Replays panel, a module of its own fetched when the panel first
// opens (page_replays.js): the kept games newest first, each with the picture
// of where it stands, the date, the players, the score and the length, and
// Play, Download and Share; it lists them again as the session is saved while
// it stays open. Also the clips: the last 30 s cut into a replay of their own
// (docs/REPLAY.md, "Clips"), downloaded as a .qxr file.

const byId = (id) => document.getElementById(id);
const clipLastUs = 30e6;

let side = null;
const rows = byId('replay-list');
const shareNote = byId('replay-share');

function button(text, action) {
  const element = document.createElement('button');
  element.type = 'button';
  element.textContent = text;
  element.addEventListener('click', action);
  return element;
}

function base64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
async function linkOf(text) {
  const bytes = await side.squeeze(text, new CompressionStream('deflate-raw'));
  const link = location.origin + location.pathname + '#replay=' + base64url(bytes);
  return link.length <= side.linkLimit ? link : null;
}

function save(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}
const stamp = (date) => date.replace(/[:T]/g, '-').replace(/\..*/, '');

// The rows are built aside and put in at once, so the list never stands empty between the old rows and
// the new; a call overtaken by a later one (a double click, a save meanwhile) puts in nothing.
let listing = 0;
export async function show(opening) {
  const call = ++listing;
  if (opening) shareNote.textContent = '';
  const records = await side.list();
  if (call !== listing) return;
  const built = [];
  for (const record of records) {
    const row = document.createElement('li');
    const players = record.players === 1 ? '1 player' : record.players + ' players';
    const score = record.players === 2 ? record.score[0] + '\u2013' + record.score[1] : String(record.score[0]);
    const facts = document.createElement('span');
    facts.textContent = new Date(record.date).toLocaleString() + ', ' + players + ', ' + score + ', ' +
      side.clock(side.lengthUs(record.text));
    if (record.picture) {
      const picture = document.createElement('img');
      picture.src = record.picture;
      picture.width = 64;
      picture.height = 48;
      picture.alt = 'The screen at its end';
      row.append(picture);
    }
    row.append(facts, button('Play', () => side.playText(record.text)),
      button('Download', () => save(new Blob([record.text], { type: 'text/plain' }), 'quorvix-' + stamp(record.date) + '.qxr')),
      button('Share', async function () {
        const link = await linkOf(record.text);
        shareNote.textContent = link === null ? 'Too long for a link: download it instead.' : link;
        if (link !== null && navigator.clipboard) navigator.clipboard.writeText(link).catch(function () {});
      }));
    built.push(row);
  }
  rows.replaceChildren.apply(rows, built);
  rows.setAttribute('aria-busy', 'false');
}

// The clip of source (a replay's text, and the program time it has reached; docs/REPLAY.md, "Clips"):
// its header, a show line for 30 s before, every line up to its last whole second S before then, and an
// end there as its host's, whose check is that second's (the game stands still through the wait).
function cut(source) {
  const lines = source.text.split('\n');
  const second = 1e6;
  let endUs = -1;
  let endHash = '';
  let ended = false;
  const kept = [];
  for (const line of lines.slice(6)) {
    const record = /^(key|check|end|show) (\d+)(?: \S+)*?(?: ([0-9a-f]{16}))?$/.exec(line);
    if (record === null || record[1] === 'show') continue;
    const atUs = Number(record[2]);
    if (atUs > source.us) break;
    kept.push(line);
    if (record[1] === 'check') [endUs, endHash] = [atUs, record[3]];
    if (record[1] === 'end') [ended, endUs] = [true, atUs];
  }
  if (!ended && endUs < second) return { made: false, text: 'the replay holds less than a second', fromUs: 0 };
  const toUs = endUs;
  const fromUs = Math.max(0, toUs - clipLastUs);
  if (!ended) kept.splice(kept.findIndex((line) => line.startsWith('check ' + endUs + ' ')) + 1);
  const header = lines.slice(0, 6).join('\n') + '\n' + (fromUs > 0 ? 'show ' + fromUs + '\n' : '');
  const end = ended ? '' : 'end ' + endUs + ' host 0 ' + endHash + '\n';
  return { made: true, text: header + kept.join('\n') + '\n' + end, fromUs: fromUs, toUs: toUs };
}

export async function saveClip(source) {
  const note = byId('replay-status');
  const clip = cut(source);
  if (!clip.made) {
    note.hidden = false;
    note.textContent = 'No clip: ' + clip.text;
    return;
  }
  const name = 'quorvix-clip-' + stamp(new Date().toISOString());
  save(new Blob([clip.text], { type: 'text/plain' }), name + '.qxr');
  note.hidden = false;
  note.textContent = 'Clip of ' + side.clock(clip.fromUs) + ' to ' + side.clock(clip.toUs) + ' saved as ' + name + '.qxr';
}

export function start(given) {
  side = given;
  return { show: show, saveClip: saveClip };
}
