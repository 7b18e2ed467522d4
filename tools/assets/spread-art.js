#!/usr/bin/env node
'use strict';
// Gives every picture of a language one level. Where an earlier level (or a
// level, for the daily pool) already shows a picture, the later row takes the
// same emoji from the next pinned art set that draws it, the language has
// not used yet and whose artist the row does not already show it by. Words
// never change; only picture cells are rewritten.
//
//   node tools/assets/spread-art.js --node-modules DIR [--dry-run] [--src DIR]
//
// A picture that every set already shows elsewhere in the language is
// reported and left as it is: that row needs another emoji, by hand.
const fs = require('fs');
const path = require('path');
const { parseCsv, writeCsv, readLanguages } = require('./lib-content');
const { loadArt, splitCell, cellOf, pictureKey, artistOf, ART_SET_IDS } = require('./lib-emoji');

const args = process.argv.slice(2);
const arg = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
const SRC = path.resolve(arg('--src', path.join(__dirname, '..', '..', 'assets')));
const DRY = args.includes('--dry-run');
if (!arg('--node-modules')) {
  console.error('usage: spread-art.js --node-modules DIR [--dry-run] [--src DIR]');
  process.exit(2);
}
const art = loadArt(path.resolve(arg('--node-modules')));

function spreadLanguage(code) {
  const files = ['levels', 'daily'].map((d) => path.join(SRC, d, `${code}.csv`));
  const tables = files.map((f) => parseCsv(fs.readFileSync(f, 'utf8')));
  const used = new Set();
  let moved = 0;
  const stuck = [];
  const rows = [...tables[0].slice(1).sort((a, b) => Number(a[0]) - Number(b[0])), ...tables[1].slice(1)];
  for (const r of rows) {
    for (let i = 2; i < 6 && i < r.length; i++) {
      if (!used.has(pictureKey(r[i]))) { used.add(pictureKey(r[i])); continue; }
      const { emoji } = splitCell(r[i]);
      // Not an artist whose drawing of this emoji the row already shows.
      const thing = (c) => pictureKey(splitCell(c).emoji);
      const artists = new Set(r.slice(2, 6).filter((c, k) => k !== i - 2 && thing(c) === thing(r[i])).map((c) => artistOf(splitCell(c).set)));
      const free = ART_SET_IDS.filter((set) => !artists.has(artistOf(set))).map((set) => cellOf(set, emoji))
        .find((c) => !used.has(pictureKey(c)) && art.find(c));
      if (!free) { stuck.push(`${r[0]} ${r[1]}: ${r[i]}`); continue; }
      r[i] = free;
      used.add(pictureKey(free));
      moved++;
    }
  }
  if (!DRY) files.forEach((f, k) => fs.writeFileSync(f, writeCsv(tables[k])));
  return { moved, stuck };
}

for (const lang of readLanguages(SRC)) {
  const { moved, stuck } = spreadLanguage(lang.code);
  console.log(`${lang.code}: ${moved} pictures moved to another art set${stuck.length ? `, ${stuck.length} without a free drawing` : ''}`);
  for (const s of stuck) console.log(`  ${s}`);
}
