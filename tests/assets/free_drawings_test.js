'use strict';
// A new row takes only drawings its language has not shown: the cases where
// a taken drawing gives way to another set's, where a second style of one
// design is passed over, and where no free drawing is left.
const path = require('path');
const { freeDrawings, pictureKey } = require(path.resolve(__dirname, '..', '..', 'tools', 'assets', 'lib-emoji'));

// Which sets draw which emoji in this fixture.
const DRAWN = new Set(['🍎', 'fluent:🍎', 'fluentflat:🍎', 'noto:🍎', '🥧', 'fluent:🥧', '🍯'].map(pictureKey));
const art = { find: (cell) => (DRAWN.has(pictureKey(cell)) ? {} : null) };
const used = (...cells) => new Set(cells.map(pictureKey));

const CASES = [
  ['free drawings stay as the concept names them', ['🍎', 'fluent:🍎', '🥧', '🍯'], used(), { pics: ['🍎', 'fluent:🍎', '🥧', '🍯'] }],
  ['a taken drawing gives way to the next set', ['🍎', 'fluent:🍎', '🥧', '🍯'], used('🥧'), { pics: ['🍎', 'fluent:🍎', 'fluent:🥧', '🍯'] }],
  ['the flat style of a design the row shows is passed over', ['🍎', 'fluent:🍎', '🥧', '🍯'], used('🍎'),
    { pics: ['fluent:🍎', 'noto:🍎', '🥧', '🍯'] }],
  ['no free drawing left', ['🍎', '🥧', 'fluent:🥧', '🍯'], used('🍯'), { missing: '🍯' }],
];

let passed = 0;
let failed = 0;
for (const [name, cells, taken, want] of CASES) {
  const got = freeDrawings(cells, taken, art);
  if (JSON.stringify(got) === JSON.stringify(want)) passed++;
  else { failed++; console.log(`FAIL ${name}: ${JSON.stringify(got)}, want ${JSON.stringify(want)}`); }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
