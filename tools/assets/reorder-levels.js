#!/usr/bin/env node
'use strict';
// Puts the numbered levels of each language in a gentle ramp.
//
//   node tools/assets/reorder-levels.js [--dry-run] [--lang CODE]
//
// The tutorial levels -1 and 0 stay. Levels 1 and up are ordered by
// difficulty: the concept's tier (curation/concepts.csv: 1 plain things,
// 2 things that need a moment, 3 categories and ideas) weighs as much as two
// extra letters, so a short word of a harder tier comes among the longer
// plain ones and the word length grows with some variety. No more than
// MAX_RUN levels of one length follow each other; levels 1 to 100 keep to
// 3-8 letters (their pictures ship with the game), longer words come after.
// The word table must be written again afterwards
// (node tools/assets/build.js --write-word-table).
const fs = require('fs');
const path = require('path');
const { parseCsv, writeCsv, readLanguages } = require('./lib-content');

const MAX_RUN = 4;
const BUILT_IN_LEVELS = 100;
const BUILT_IN_MAX_LETTERS = 8;
const TIER_WEIGHT = 2;  // in letters

const args = process.argv.slice(2);
const arg = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
const SRC = path.resolve(arg('--src', path.join(__dirname, '..', '..', 'assets')));
const DRY = args.includes('--dry-run');
const ONLY = arg('--lang');

const letters = (w) => [...w].length;

// word -> tier, per language code, from the concept table.
function readTiers() {
  const rows = parseCsv(fs.readFileSync(path.join(__dirname, 'curation', 'concepts.csv'), 'utf8'));
  const head = rows[0];
  const tiers = {};
  for (const r of rows.slice(1)) {
    if (r.length < head.length) continue;
    head.forEach((code, i) => {
      if (i < 6 || !r[i]) return;
      (tiers[code] = tiers[code] || new Map()).set(r[i], Number(r[1]) || 2);
    });
  }
  return tiers;
}

// The ramp: easiest first by score, the earlier level first among equals;
// a level that would make a run longer than MAX_RUN waits for the next one
// of another length.
function ramp(levels, tierOf) {
  const score = (l) => letters(l.word) + TIER_WEIGHT * (tierOf(l.word) - 1);
  const queue = levels.slice().sort((a, b) => score(a) - score(b) || a.number - b.number);
  const out = [];
  const fits = (l) => out.length >= BUILT_IN_LEVELS || letters(l.word) <= BUILT_IN_MAX_LETTERS;
  while (queue.length) {
    const runLength = (() => {
      let n = 0;
      const last = out.length ? letters(out[out.length - 1].word) : -1;
      for (let i = out.length - 1; i >= 0 && letters(out[i].word) === last; i--) n++;
      return { last, n };
    })();
    let pick = queue.findIndex((l) => fits(l) && !(runLength.n >= MAX_RUN && letters(l.word) === runLength.last));
    if (pick < 0) pick = queue.findIndex(fits);
    if (pick < 0) pick = 0;
    out.push(queue.splice(pick, 1)[0]);
  }
  return out;
}

const tiers = readTiers();
for (const lang of readLanguages(SRC)) {
  if (ONLY && lang.code !== ONLY) continue;
  const file = path.join(SRC, 'levels', `${lang.code}.csv`);
  const rows = parseCsv(fs.readFileSync(file, 'utf8'));
  const head = rows[0];
  const tutorial = rows.slice(1).filter((r) => Number(r[0]) < 1);
  const levels = rows.slice(1).filter((r) => Number(r[0]) >= 1).map((r) => ({ number: Number(r[0]), word: r[1], row: r }));
  const tierOf = (w) => (tiers[lang.code] && tiers[lang.code].get(w)) || 2;
  const ordered = ramp(levels, tierOf);
  const out = [head, ...tutorial, ...ordered.map((l, i) => [String(i + 1), ...l.row.slice(1)])];
  const lengths = ordered.slice(0, 30).map((l) => letters(l.word)).join(' ');
  console.log(`${lang.code}: ${ordered.length} levels; lengths of 1-30: ${lengths}`);
  if (!DRY) fs.writeFileSync(file, writeCsv(out));
}
