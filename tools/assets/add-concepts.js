#!/usr/bin/env node
'use strict';
// Appends the reviewed concepts of curation/concepts.csv to the level lists
// and daily pools under assets/.
//
//   node tools/assets/add-concepts.js --node-modules DIR [--dry-run] [--lang CODE] [--levels N] [--daily N]
//
// concepts.csv holds one concept a row: its id, a tier (1 plain things,
// 2 things a player needs a moment for, 3 categories and ideas), four
// Twemoji code point sequences that show it, and the answer word in each
// language (empty where a language has no fair single word).
//
// Per language, a concept is a candidate when its word is not yet used by a
// level or the daily pool, fits the alphabet and the length rules, and its
// pictures are not mostly those of a level the language already has (three
// or more shared pictures read as the same puzzle twice; two are reported
// for review). Candidates are
// taken easiest first (tier, then word length): a language below 100 levels
// is filled up to 100 with words of at most 8 letters, then the daily pool
// is topped up to --daily words (spread over the remaining candidates, so
// it is not only the hardest ones) and every other candidate becomes a level
// above the existing ones. Existing rows are never changed, so running it
// again only adds what is new in the table.
//
// A new row takes only drawings its language does not show yet: where the
// concept's drawing of an emoji is taken, the same emoji from the next pinned
// art set that draws it (never a second style of a design the row already
// shows it in); a concept with a picture no free drawing is left for is left
// out of that language. Pictures published in earlier rows never move.
//
// curation/skip.txt lists lang:concept pairs that review found to be the
// same thing as a word the language already has (another form of it, a
// synonym), which the picture check cannot tell.
//
// curation/repicture.csv (lang,list,number,concept; list is level or daily)
// names existing rows whose pictures review found unfair: their word stays,
// their four pictures become those of the concept.
const fs = require('fs');
const path = require('path');
const { parseCsv, writeCsv, readLanguages, readAlphabets } = require('./lib-content');
const { isSignPictogram, splitCell, cellOf, pictureKey, loadArt, freeDrawings, ART_SET_IDS } = require('./lib-emoji');

const POOL_SIZE = 12;
const BUILT_IN_LEVELS = 100;

const args = process.argv.slice(2);
const arg = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
const SRC = path.resolve(arg('--src', path.join(__dirname, '..', '..', 'assets')));
const CURATION = path.join(__dirname, 'curation');
const DRY = args.includes('--dry-run');
const ONLY = arg('--lang');
const LEVEL_TARGET = Number(arg('--levels', '200'));
const DAILY_TARGET = Number(arg('--daily', '60'));
if (!arg('--node-modules')) {
  console.error('usage: add-concepts.js --node-modules DIR [--dry-run] [--lang CODE] [--levels N] [--daily N]');
  process.exit(2);
}
const art = loadArt(path.resolve(arg('--node-modules')));

function fail(msg) {
  console.error(`add-concepts: ${msg}`);
  process.exit(1);
}

// "1f9d1-200d-1f373" -> the emoji itself, written without U+FE0F like the
// rest of the level lists; "noto:1f981" -> the cell of another art set.
function emojiOf(code) {
  const [, set, hex] = /^(?:([a-z]+):)?(.*)$/.exec(code);
  if (set && !ART_SET_IDS.includes(set)) return null;
  if (!/^[0-9a-f]{2,6}(-[0-9a-f]{2,6})*$/.test(hex)) return null;
  const emoji = hex.split('-').filter((h) => h !== 'fe0f').map((h) => String.fromCodePoint(parseInt(h, 16))).join('');
  return cellOf(set || 'twemoji', emoji);
}

function readConcepts(codes) {
  const file = path.join(CURATION, 'concepts.csv');
  const rows = parseCsv(fs.readFileSync(file, 'utf8'));
  const header = rows[0];
  const want = ['concept', 'tier', 'emoji1', 'emoji2', 'emoji3', 'emoji4'];
  if (want.some((h, i) => header[i] !== h)) fail(`concepts.csv: header must start with ${want.join(',')}`);
  const col = new Map(header.map((h, i) => [h, i]));
  for (const c of codes) if (!col.has(c)) fail(`concepts.csv: no column for language ${c}`);
  const concepts = [];
  const ids = new Set();
  for (const [i, r] of rows.entries()) {
    if (i === 0 || (r.length === 1 && r[0] === '')) continue;
    const where = `concepts.csv line ${i + 1}`;
    if (r.length !== header.length) fail(`${where}: ${r.length} fields, header has ${header.length}`);
    if (ids.has(r[0])) fail(`${where}: concept ${r[0]} twice`);
    ids.add(r[0]);
    const tier = Number(r[1]);
    if (![1, 2, 3].includes(tier)) fail(`${where}: tier must be 1, 2 or 3`);
    const pics = r.slice(2, 6).map(emojiOf);
    if (pics.some((p) => !p)) fail(`${where}: pictures must be code points like 1f436 or 1f9d1-200d-1f373, or set:code points (${ART_SET_IDS.slice(1).join(', ')})`);
    if (new Set(pics).size !== 4) fail(`${where}: the same picture twice`);
    // The generator's own filter: a sign shows a convention, not the thing.
    const sign = pics.find((p) => isSignPictogram(splitCell(p).emoji));
    if (sign) fail(`${where}: picture ${sign} is a sign pictogram`);
    const words = {};
    for (const c of codes) words[c] = r[col.get(c)];
    concepts.push({ id: r[0], order: concepts.length, tier, pics, words });
  }
  return concepts;
}

function readRows(file) {
  return parseCsv(fs.readFileSync(file, 'utf8')).slice(1).filter((r) => r.length >= 2 && r[0] !== '');
}

// The word rules of the validator, so that no candidate is appended that
// the build would refuse.
function wordProblem(word, alphabet, maxLen) {
  const letters = [...word];
  if (letters.length < 3) return 'shorter than 3 letters';
  if (letters.length > maxLen) return `longer than ${maxLen} letters`;
  const bad = letters.filter((ch) => !alphabet.has(ch));
  if (bad.length) return `letters outside the alphabet: ${[...new Set(bad)].join('')}`;
  const decoys = [...alphabet].filter((ch) => !letters.includes(ch)).length;
  if (letters.length <= POOL_SIZE && decoys < POOL_SIZE - letters.length) return 'too few decoy letters';
  return null;
}

// Levels above the first hundred rise in teeth instead of one ramp: each
// tooth takes two levels from the easiest third, two from the middle third
// and two from the hardest, each third in rising order, so that easy
// breathers stand among hard levels and the mean difficulty rises gently
// across the range. Difficulty is the word's length with the concept's tier
// weighing two letters a step. No more than MAX_RUN levels of one length
// follow each other: a level that would make the run longer waits for the
// next one of another length.
const TOOTH_PART = 2;
const MAX_RUN = 4;
const TIER_WEIGHT = 2;
const letters = (c) => [...c.word].length;
function sawTooth(levels) {
  const score = (c) => letters(c) + TIER_WEIGHT * (c.tier - 1);
  const sorted = levels.map((c, i) => ({ c, i })).sort((a, b) => score(a.c) - score(b.c) || a.i - b.i).map((x) => x.c);
  const cut = (k) => Math.ceil((k * sorted.length) / 3);
  const thirds = [sorted.slice(0, cut(1)), sorted.slice(cut(1), cut(2)), sorted.slice(cut(2))];
  const teeth = [];
  while (thirds.some((t) => t.length)) for (const t of thirds) teeth.push(...t.splice(0, TOOTH_PART));
  const out = [];
  while (teeth.length) {
    const last = out.length ? letters(out[out.length - 1]) : -1;
    let run = 0;
    for (let i = out.length - 1; i >= 0 && letters(out[i]) === last; i--) run++;
    const pick = run >= MAX_RUN ? Math.max(0, teeth.findIndex((c) => letters(c) !== last)) : 0;
    out.push(teeth.splice(pick, 1)[0]);
  }
  return out;
}

// The things two rows show in common, whichever art sets draw them.
const things = (cells) => new Set(cells.map((p) => pictureKey(splitCell(p).emoji)));
function shared(a, b) {
  const s = things(a);
  return [...things(b)].filter((t) => s.has(t)).length;
}


function readRepictures() {
  const file = path.join(CURATION, 'repicture.csv');
  if (!fs.existsSync(file)) return [];
  return parseCsv(fs.readFileSync(file, 'utf8')).slice(1).filter((r) => r.length >= 4 && r[0] !== '')
    .map((r) => {
      if (r[1] !== 'level' && r[1] !== 'daily') fail(`repicture.csv: list must be level or daily, not ${r[1]}`);
      return { lang: r[0], list: r[1], number: Number(r[2]), concept: r[3] };
    });
}

function readSkips() {
  const file = path.join(CURATION, 'skip.txt');
  if (!fs.existsSync(file)) return new Set();
  return new Set(fs.readFileSync(file, 'utf8').split('\n').map((l) => l.replace(/#.*/, '').trim()).filter(Boolean));
}

function planLanguage(lang, alphabet, concepts, levels, daily, repictures, skips) {
  const byId = new Map(concepts.map((c) => [c.id, c]));
  const report = [];
  for (const fix of repictures.filter((f) => f.lang === lang.code)) {
    const row = (fix.list === 'level' ? levels : daily).find((r) => Number(r[0]) === fix.number);
    const c = byId.get(fix.concept);
    if (!row) fail(`repicture.csv: ${lang.code} has no ${fix.list} ${fix.number}`);
    if (!c) fail(`repicture.csv: no concept ${fix.concept}`);
    const old = row.slice(2, 6).join(' ');
    const now = c.pics.join(' ');
    // Already applied when the row shows the concept's things, whichever art
    // sets spread-art.js gave them since.
    const emojis = (cells) => cells.map((p) => splitCell(p).emoji).join(' ');
    if (emojis(row.slice(2, 6)) !== emojis(c.pics)) {
      row.splice(2, 4, ...c.pics);
      report.push(`  pictures of ${fix.list} ${fix.number} "${row[1]}": ${old} -> ${now}`);
    }
  }

  const used = new Set([...levels, ...daily].map((r) => r[1]));
  const existingPics = [...levels, ...daily].map((r) => ({ word: r[1], pics: r.slice(2, 6) }));
  const usedDrawings = new Set([...levels, ...daily].flatMap((r) => r.slice(2, 6).map(pictureKey)));
  const candidates = [];
  for (const c of concepts) {
    const word = c.words[lang.code];
    if (!word || used.has(word)) continue;
    const problem = wordProblem(word, alphabet, 12);
    if (problem) { report.push(`  skipped ${c.id} "${word}": ${problem}`); continue; }
    if (skips.has(`${lang.code}:${c.id}`)) { report.push(`  skipped ${c.id} "${word}": same thing as a word the language has`); continue; }
    const close = existingPics.find((e) => shared(e.pics, c.pics) >= 3);
    if (close) { report.push(`  skipped ${c.id} "${word}": pictures close to "${close.word}"`); continue; }
    const drawn = freeDrawings(c.pics, usedDrawings, art);
    if (!drawn.pics) { report.push(`  skipped ${c.id} "${word}": no free drawing of ${drawn.missing}`); continue; }
    const near = existingPics.find((e) => shared(e.pics, c.pics) === 2);
    if (near) report.push(`  note ${c.id} "${word}": two pictures shared with "${near.word}"`);
    used.add(word);
    existingPics.push({ word, pics: drawn.pics });
    drawn.pics.forEach((p) => usedDrawings.add(pictureKey(p)));
    candidates.push({ ...c, pics: drawn.pics, word });
  }
  candidates.sort((a, b) => a.tier - b.tier || [...a.word].length - [...b.word].length || a.order - b.order);

  const numbers = levels.map((r) => Number(r[0]));
  let next = Math.max(0, ...numbers) + 1;
  const newLevels = [];
  // The built-in hundred: short words only, easiest first.
  let rest = [];
  for (const c of candidates) {
    if (next <= BUILT_IN_LEVELS && [...c.word].length <= 8) newLevels.push({ n: next++, c });
    else rest.push(c);
  }
  // A language that could not fill its hundred leaves a gap no level may
  // skip over: levels above 100 wait until the hundred is full.
  if (next <= BUILT_IN_LEVELS) { report.push(`  only ${next - 1} of the first ${BUILT_IN_LEVELS} levels: no levels above`); }

  const dailyNeed = Math.max(0, DAILY_TARGET - daily.length);
  const levelNeed = next > BUILT_IN_LEVELS ? Math.max(0, LEVEL_TARGET - (next - 1)) : 0;
  // Levels come first; the daily pool takes its share spread over what is left.
  const dailyTake = Math.min(dailyNeed, Math.max(0, rest.length - levelNeed), rest.length);
  const toDaily = new Set();
  for (let k = 0; k < dailyTake; k++) toDaily.add(rest[Math.floor((k * rest.length) / dailyTake)]);
  const newDaily = [];
  let nextId = daily.length;
  const above = [];
  for (const c of rest) {
    if (toDaily.has(c)) newDaily.push({ n: nextId++, c });
    else if (next > BUILT_IN_LEVELS) above.push(c);
  }
  for (const c of sawTooth(above)) newLevels.push({ n: next++, c });
  return { newLevels, newDaily, report };
}

const languages = readLanguages(SRC);
const alphabets = readAlphabets(SRC);
const concepts = readConcepts(languages.map((l) => l.code));
const repictures = readRepictures();
const skips = readSkips();
for (const lang of languages) {
  if (ONLY && lang.code !== ONLY) continue;
  const levelFile = path.join(SRC, 'levels', `${lang.code}.csv`);
  const dailyFile = path.join(SRC, 'daily', `${lang.code}.csv`);
  const levels = readRows(levelFile);
  const daily = readRows(dailyFile);
  const alphabet = new Set([...alphabets[lang.name]]);
  const { newLevels, newDaily, report } = planLanguage(lang, alphabet, concepts, levels, daily, repictures, skips);
  const nLevels = levels.filter((r) => Number(r[0]) > 0).length + newLevels.length;
  console.log(`${lang.code}: +${newLevels.length} levels (${nLevels} in all), +${newDaily.length} daily (${daily.length + newDaily.length} in all)`);
  for (const line of report) console.log(line);
  if (DRY) {
    for (const { n, c } of newLevels) console.log(`  level ${n} ${c.word} ${c.pics.join(' ')}`);
    for (const { n, c } of newDaily) console.log(`  daily ${n} ${c.word} ${c.pics.join(' ')}`);
    continue;
  }
  const levelRows = [['level', 'word', 'emoji1', 'emoji2', 'emoji3', 'emoji4'], ...levels,
    ...newLevels.map(({ n, c }) => [String(n), c.word, ...c.pics])];
  const dailyRows = [['id', 'word', 'emoji1', 'emoji2', 'emoji3', 'emoji4'], ...daily,
    ...newDaily.map(({ n, c }) => [String(n), c.word, ...c.pics])];
  fs.writeFileSync(levelFile, writeCsv(levelRows));
  fs.writeFileSync(dailyFile, writeCsv(dailyRows));
}
