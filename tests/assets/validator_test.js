'use strict';
// The content validator against small fixtures: a good one that must pass,
// and a table of broken ones, each of which must fail with its own message.
const fs = require('fs');
const os = require('os');
const path = require('path');
const tools = path.resolve(__dirname, '..', '..', 'tools', 'assets');
const { validateSources, validateOutput } = require(path.join(tools, 'lib-validate'));
const { writeCsv, parseCsv, decoyAlphabet } = require(path.join(tools, 'lib-content'));

const KEYS = [
  ['push_header', 'Pictora Quest', 'Pictora Quest'],
  ['push_message', 'Level {1}: {0}?', 'Уровень {1}: {0}?'],
  ['download_levels', '{0} MB', '{0} МБ'],
  ['download_language', '{0} MB?', '{0} МБ?'],
  ['download_description_nointernet', 'Offline', 'Нет сети'],
  ['download_language_no_internet', 'Offline', 'Нет сети'],
  ['completed_button', 'Collected', 'Получено'],
  ['best_reward_button', 'Best', 'Приз'],
  ['comming_soon_button', 'Soon', 'Скоро'],
  ['coins', '{0} coins', 'Монеты: {0}'],
  ['hint_button', '{0} hint', '{0} подсказка'],
  ['hints_2', '{0} hints', '{0} подсказки'],
  ['hints', '{0} hints', '{0} подсказок'],
  ...[2, 3, 4, 5, 7, 8, 9, 10, 11].map((id) => [`achievement_${id}`, `Goal ${id}: {0}`, `Цель ${id}: {0}`]),
  ['level_number', 'Level {0}', 'Уровень {0}'],
  ['received_coins', '{0} coins!', 'Монеты: {0}!'],
  ['settings_title', 'Settings, all of them', 'Настройки'],
];

function goodFixture() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pictora-assets-'));
  const w = (f, rows) => { fs.mkdirSync(path.dirname(path.join(dir, f)), { recursive: true }); fs.writeFileSync(path.join(dir, f), writeCsv(rows)); };
  w('languages.csv', [['code', 'name', 'enum', 'number', 'cldr'], ['ru', 'Russian', 'RU', '30', 'ru'], ['en', 'English', 'EN', '10', 'en']]);
  w('alphabets.csv', [['alphabet', 'Russian', 'English'], ['letters', 'абвгдеёжзийклмнопрстуфхцчшщъыьэюя', 'abcdefghijklmnopqrstuvwxyz']]);
  w('levels/en.csv', [['level', 'word', 'emoji1', 'emoji2', 'emoji3', 'emoji4'],
    ['-1', 'cat', '🐈', '🐱', '🐅', '🐆'], ['0', 'dog', '🐕', '🐶', '🐩', '🦮'],
    ['1', 'apple', '🍎', '🍏', '🥧', '🍯'], ['101', 'breakfasting', '🥐', '🥯', '🥞', '🧇']]);
  w('levels/ru.csv', [['level', 'word', 'emoji1', 'emoji2', 'emoji3', 'emoji4'],
    ['-1', 'кот', '🐈', '🐱', '🐅', '🐆'], ['0', 'пёс', '🐕', '🐶', '🐩', '🦮'], ['1', 'шоколад', '🍫', '🍩', '🍪', '🎂']]);
  w('daily/en.csv', [['id', 'word', 'emoji1', 'emoji2', 'emoji3', 'emoji4'], ['0', 'sun', '☀', '🌞', '🌅', '🌻']]);
  w('daily/ru.csv', [['id', 'word', 'emoji1', 'emoji2', 'emoji3', 'emoji4'], ['0', 'снег', '⛄', '❄', '🌨', '🏂']]);
  w('text/English.csv', [['key', 'English'], ...KEYS.map((k) => [k[0], k[1]])]);
  w('text/Russian.csv', [['key', 'Russian'], ...KEYS.map((k) => [k[0], k[2]])]);
  return dir;
}

// Rewrites one CSV of the fixture: fn gets the rows and changes them.
function edit(dir, file, fn) {
  const p = path.join(dir, file);
  const rows = parseCsv(fs.readFileSync(p, 'utf8'));
  fn(rows);
  fs.writeFileSync(p, writeCsv(rows));
}
const setLevel = (file, level, cells) => (dir) => edit(dir, file, (rows) => {
  const i = rows.findIndex((r) => r[0] === level);
  if (i >= 0) rows[i] = [level, ...cells]; else rows.push([level, ...cells]);
});

const CASES = [
  ['letter outside the alphabet', setLevel('levels/en.csv', '1', ['café', '☕', '🍵', '🧋', '🥤']), /letters outside the alphabet: é/],
  ['capital letter', setLevel('levels/en.csv', '1', ['Apple', '🍎', '🍏', '🥧', '🍯']), /outside the alphabet: A/],
  ['space in the word', setLevel('levels/en.csv', '1', ['ice cream', '🍦', '🍨', '🍧', '🧁']), /space or hyphen/],
  ['too short', setLevel('levels/en.csv', '1', ['ox', '🐂', '🐃', '🐄', '🐮']), /shorter than 3/],
  ['built-in level longer than 8', setLevel('levels/en.csv', '100', ['strawberry', '🍓', '🍰', '🥤', '🍨']), /longer than 8 letters/],
  ['any level longer than 12', setLevel('levels/en.csv', '150', ['strawberryjam', '🍓', '🍰', '🥤', '🍨']), /longer than 12 letters/],
  ['tutorial word longer than 5', setLevel('levels/en.csv', '0', ['puppies', '🐕', '🐶', '🐩', '🦮']), /\(tutorial\).*longer than 5/],
  ['tutorial level missing', (d) => edit(d, 'levels/ru.csv', (rows) => rows.splice(2, 1)), /tutorial level 0 missing/],
  ['too few decoys', (d) => {
    edit(d, 'levels/en.csv', (rows) => rows.splice(3));
    edit(d, 'alphabets.csv', (rows) => { rows[1][2] = 'catdogsun'; });
  }, /"cat" leaves 6 decoy letters, needs 9/],
  ['letter twice in the alphabet', (d) => edit(d, 'alphabets.csv', (rows) => { rows[1][2] += 'a'; }), /repeats a letter/],
  ['duplicate level number', (d) => edit(d, 'levels/en.csv', (rows) => rows.push(['1', 'pear', '🍐', '🥧', '🍏', '🍯'])), /duplicate level number 1/],
  ['level number not in plain form', setLevel('levels/en.csv', '01', ['pear', '🍐', '🥧', '🍏', '🍯']), /not a plain integer/],
  ['same word twice', setLevel('levels/en.csv', '2', ['apple', '🍐', '🥧', '🍏', '🍯']), /used by another level/],
  ['the same picture twice', setLevel('levels/en.csv', '1', ['apple', '🍎', '🍎', '🥧', '🍯']), /the same picture twice/],
  ['gender variants look alike', setLevel('levels/en.csv', '1', ['chef', '👨‍🍳', '👩‍🍳', '🍳', '🥘']), /near-identical/],
  ['heart colours look alike', setLevel('levels/en.csv', '1', ['heart', '❤', '💙', '💘', '💔']), /near-identical/],
  ['skin tone', setLevel('levels/en.csv', '1', ['hand', '👋🏽', '✋', '🤚', '👌']), /skin tone/],
  ['three smileys', setLevel('levels/en.csv', '1', ['happy', '😀', '😃', '😄', '🎉']), /more than two smiley/],
  ['sign pictogram', setLevel('levels/en.csv', '1', ['airport', '🛫', '🛬', '🛂', '✈']), /🛂 \(1f6c2\) is a sign pictogram/],
  ['keycap sign', setLevel('levels/en.csv', '1', ['math', '🧮', '📐', '🔢', '📏']), /1f522\) is a sign pictogram/],
  ['country flag', setLevel('levels/en.csv', '1', ['france', '🇫🇷', '🥖', '🗼', '🧀']), /is a sign pictogram/],
  ['picture repeated in a language', setLevel('levels/en.csv', '2', ['pear', '🍐', '🍎', '🍑', '🥝']), /picture 🍎 is already used by levels\/en.csv line 4/],
  ['picture repeated in the daily pool', (d) => edit(d, 'daily/en.csv', (rows) => { rows[1][2] = '🐕'; }), /daily\/en.csv line 2: picture 🐕 is already used by levels\/en.csv line 3/],
  ['unknown art set', setLevel('levels/en.csv', '1', ['apple', '🍎', '🍏', '🥧', 'clipart:🍯']), /clipart:🍯 names no pinned art set/],
  ['one design in two styles looks alike', setLevel('levels/en.csv', '1', ['apple', '🍎', 'fluent:🍎', 'fluentflat:🍎', '🥧']), /near-identical/],
  ['same drawing twice in a level', setLevel('levels/en.csv', '1', ['apple', '🍎', '🍏', '🥧', '🍎️']), /the same picture twice/],
  ['three pictures', setLevel('levels/en.csv', '1', ['apple', '🍎', '🍏', '🥧']), /needs four pictures/],
  ['daily word also a level', (d) => edit(d, 'daily/en.csv', (rows) => { rows[1][1] = 'apple'; }), /also a numbered level/],
  ['daily ids out of order', (d) => edit(d, 'daily/en.csv', (rows) => { rows[1][0] = '3'; }), /out of order/],
  ['empty daily pool', (d) => edit(d, 'daily/ru.csv', (rows) => rows.splice(1)), /empty daily pool/],
  ['key missing from one table', (d) => edit(d, 'text/Russian.csv', (rows) => rows.splice(rows.findIndex((r) => r[0] === 'settings_title'), 1)), /Russian.csv: key settings_title missing/],
  ['required key missing everywhere', (d) => ['English', 'Russian'].forEach((n) => edit(d, `text/${n}.csv`, (rows) => rows.splice(rows.findIndex((r) => r[0] === 'hints_2'), 1))), /key hints_2 missing/],
  ['placeholders differ', (d) => edit(d, 'text/Russian.csv', (rows) => { rows.find((r) => r[0] === 'push_message')[1] = 'Уровень {1}'; }), /push_message has placeholders "\{1\}", English has "\{0\} \{1\}"/],
  ['required placeholder absent', (d) => ['English', 'Russian'].forEach((n) => edit(d, `text/${n}.csv`, (rows) => { rows.find((r) => r[0] === 'level_number')[1] = 'Level'; })), /level_number lacks \{0\}/],
  ['key twice in a table', (d) => edit(d, 'text/English.csv', (rows) => rows.push(['coins', 'again {0}'])), /key coins twice/],
  ['table missing', (d) => fs.rmSync(path.join(d, 'text', 'Russian.csv')), /text\/Russian.csv: file missing/],
  ['level list missing', (d) => fs.rmSync(path.join(d, 'levels', 'ru.csv')), /levels\/ru.csv: file missing/],
];

let passed = 0;
let failed = 0;
function check(name, ok, detail) {
  if (ok) { passed++; return; }
  failed++;
  console.log(`FAIL ${name}${detail ? `: ${detail}` : ''}`);
}

{
  const dir = goodFixture();
  const errors = validateSources(dir, null);
  check('good fixture passes', errors.length === 0, errors.join('; '));
  fs.rmSync(dir, { recursive: true });
}
for (const [name, mutate, expected] of CASES) {
  const dir = goodFixture();
  mutate(dir);
  const errors = validateSources(dir, null);
  check(name, errors.some((e) => expected.test(e)), errors.length ? errors.join('; ') : 'no error reported');
  fs.rmSync(dir, { recursive: true });
}

// Every picture must come from the pinned art sets: a level with an emoji the
// set's file index lacks fails (the index here holds the fixture's own emoji).
{
  const { pictureKey } = require(path.join(tools, 'lib-emoji'));
  const dir = goodFixture();
  const drawn = new Set();
  for (const f of ['levels/en.csv', 'levels/ru.csv', 'daily/en.csv', 'daily/ru.csv']) {
    for (const r of parseCsv(fs.readFileSync(path.join(dir, f), 'utf8')).slice(1)) r.slice(2, 6).forEach((e) => drawn.add(pictureKey(e)));
  }
  const art = { find: (cell) => (drawn.has(pictureKey(cell)) ? {} : null) };
  check('pinned pictures pass', validateSources(dir, art).length === 0, validateSources(dir, art).join('; '));
  setLevel('levels/en.csv', '1', ['apple', '🍎', '🍏', '🥧', '🫨'])(dir);
  check('picture outside the pinned sets', validateSources(dir, art).some((e) => /no picture for 🫨/.test(e)));
  setLevel('levels/en.csv', '1', ['apple', '🍎', '🍏', '🥧', 'noto:🍯'])(dir);
  check('picture of a set that does not draw it', validateSources(dir, art).some((e) => /no picture for noto:🍯 .* in noto/.test(e)));
  fs.rmSync(dir, { recursive: true });
}

// One emoji drawn by two sets is two pictures: both in one level (two
// artists' drawings of the thing itself) or in two levels of a language.
{
  const dir = goodFixture();
  setLevel('levels/en.csv', '1', ['apple', '🍎', 'fluent:🍎', '🥧', '🍯'])(dir);
  setLevel('levels/en.csv', '2', ['pear', '🍐', 'noto:🍎', '🍑', '🥝'])(dir);
  const errors = validateSources(dir, null);
  check('one emoji from other sets', errors.length === 0, errors.join('; '));
  fs.rmSync(dir, { recursive: true });
}

// Decoys: only letters the answers use, each as often as its share of them
// (the commonest 20 times); a letter no answer uses is never offered.
{
  const cases = [
    [['aab', 'ab', 'c'], 'abcz', 'a'.repeat(20) + 'b'.repeat(13) + 'c'.repeat(7)],
    [['zzzz', 'q'], 'abqz', 'q'.repeat(5) + 'z'.repeat(20)],
    [['xyz'], 'abc', ''],
    [['çà', 'ça'], 'acàç', 'a'.repeat(10) + 'à'.repeat(10) + 'ç'.repeat(20)],
  ];
  for (const [words, alphabet, want] of cases) {
    const got = decoyAlphabet(alphabet, words);
    check(`decoys of ${words.join(' ')} from ${alphabet}`, got === want, `got ${got}`);
  }
}

// Built output: every required resource path present and its file there.
{
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pictora-out-'));
  fs.mkdirSync(path.join(dir, 'pictures'));
  fs.writeFileSync(path.join(dir, 'pictures', 'a.jpg'), 'x');
  const write = (m) => fs.writeFileSync(path.join(dir, 'manifest.json'), JSON.stringify(m));
  write({ 'Localization/Images/English/image_1_0': 'pictures/a.jpg' });
  check('complete manifest passes', validateOutput(dir, [], ['Localization/Images/English/image_1_0']).length === 0);
  check('required path missing', validateOutput(dir, [], ['Sounds/WinSound']).some((e) => /Sounds\/WinSound missing/.test(e)));
  write({ 'Sounds/WinSound': 'sounds/win.wav' });
  check('file of a path missing', validateOutput(dir, [], []).some((e) => /does not exist/.test(e)));
  write({ 'Sounds/WinSound.wav': 'pictures/a.jpg' });
  check('path with an extension', validateOutput(dir, [], []).some((e) => /has an extension/.test(e)));
  fs.rmSync(dir, { recursive: true });
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
