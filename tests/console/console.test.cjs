// The maker's console in Debian's Chromium: a real pictora-server with an
// operator made by its own command, signed in to through the page; a wrong
// password refused and then rate-limited; a prize table changed on its page
// paying the next chest claim; a daily word scheduled for tomorrow; a write without the CSRF token and a player's
// token refused; a player found by name, renamed, hidden from and shown again
// in the game's ranking, and given earlier progress back; a level added with
// four uploaded pictures and a word in every language, published and served
// to the game, and a level given new pictures. Every page is shot at
// 1280x800 and at phone width into WORK/screenshots.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { arg, startServer: startWith, launchBrowser } = require('./lib.cjs');

const serverBin = arg('--server');
const contentDir = arg('--content');
const shots = path.join(arg('--work'), 'screenshots');
const password = 'correct horse battery';
const desktop = { width: 1280, height: 800 };
const phone = { width: 390, height: 844 };
// Per name; three times that per address: more than alice's sign-ins here,
// and all the tests' together stay under the address's.
const signInRate = 10;

let tmp;
let server;
let browser;
let gameUrl;
let consoleUrl;

// Starts pictora-server; resolves once both its listeners are named.
function startServer(dataDir) {
  return startWith(serverBin, contentDir, dataDir, ['--rate-console-sign-in', String(signInRate)]);
}

async function newPage(viewport) {
  const context = await browser.newContext({ viewport });
  return context.newPage();
}

async function shoot(page, name) {
  await page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: true });
  // Nothing wider than the window: no sideways scrolling on a phone.
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `${name} is ${overflow}px wider than the window`);
}

async function signIn(page, name, pass) {
  await page.goto(`${consoleUrl}/sign-in`);
  await page.fill('#name', name);
  await page.fill('#password', pass);
  const [answer] = await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
  return answer;
}

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'pictora-console-'));
  fs.mkdirSync(shots, { recursive: true });
  const dataDir = path.join(tmp, 'data');
  const add = spawnSync(serverBin, ['console-user', 'add', 'alice', '--data-dir', dataDir],
    { input: `${password}\n`, encoding: 'utf8' });
  assert.equal(add.status, 0, add.stderr);
  server = await startServer(dataDir);
  gameUrl = server.game;
  consoleUrl = server.console;
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.child.kill('SIGTERM');
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

test('an operator signs in, sees the overview and the audit log', async () => {
  for (const [label, viewport] of [['desktop', desktop], ['phone', phone]]) {
    const page = await newPage(viewport);
    await page.goto(consoleUrl);
    assert.equal(new URL(page.url()).pathname, '/sign-in', 'not signed in: the sign-in page');
    await shoot(page, `sign-in-${label}`);
    const answer = await signIn(page, 'alice', password);
    assert.equal(answer.status(), 200);
    assert.equal(new URL(page.url()).pathname, '/');
    assert.match(await page.textContent('main'), /Signed in as alice/);
    await shoot(page, `overview-${label}`);
    await page.click('nav >> text=Audit log');
    assert.match(await page.textContent('table.audit'), /alice\s*sign in/);
    assert.match(await page.textContent('table.audit'), /command line\s*add console operator/);
    await shoot(page, `audit-${label}`);
    const cookie = (await page.context().cookies()).find((c) => c.name === 'pictora_console');
    assert.ok(cookie.httpOnly, 'HttpOnly');
    assert.equal(cookie.sameSite, 'Strict');
    assert.equal(await page.evaluate(() => document.cookie), '', 'the page script cannot read the session');
    await page.context().close();
  }
});

test('a wrong password is refused, and past the limit even the right one waits', async () => {
  const page = await newPage(desktop);
  const started = Date.now();
  let checked = 0;
  let answer;
  for (;;) {
    answer = await signIn(page, 'mallory', `guess ${checked}`);
    if (answer.status() !== 401) break;
    assert.match(await page.textContent('[role=alert]'), /Wrong name or password/);
    if (checked === 0) await shoot(page, 'sign-in-refused');
    ++checked;
    // The bucket refills at signInRate a minute while the slow password
    // checks run, so a slow machine may get a check or two more.
    const refilled = Math.floor(((Date.now() - started) / 60000) * signInRate);
    assert.ok(checked <= signInRate + refilled, `attempt ${checked} was still checked`);
  }
  assert.ok(checked >= signInRate, `refused after ${checked} attempts`);
  assert.equal(answer.status(), 429);
  assert.ok(Number(answer.headers()['retry-after']) > 0);
  assert.match(await page.textContent('[role=alert]'), /Too many sign-in attempts/);
  await shoot(page, 'sign-in-rate-limited');
  await page.context().close();
});

test('a write without the CSRF token is refused and changes nothing', async () => {
  const page = await newPage(desktop);
  await signIn(page, 'alice', password);
  // The sign-out form, its token taken out, as a forged form would come.
  await page.evaluate(() => document.querySelector('input[name=csrf]').remove());
  const [refused] = await Promise.all([page.waitForNavigation(), page.click('text=Sign out')]);
  assert.equal(refused.status(), 403);
  assert.match(await page.textContent('[role=alert]'), /not sent from the console's own page/);
  await shoot(page, 'csrf-refused');
  const still = await page.goto(consoleUrl);
  assert.equal(new URL(page.url()).pathname, '/', 'still signed in');
  assert.equal(still.status(), 200);
  // With its token the same form signs out.
  const [out] = await Promise.all([page.waitForNavigation(), page.click('text=Sign out')]);
  assert.equal(out.status(), 200);
  assert.equal(new URL(page.url()).pathname, '/sign-in');
  await page.context().close();
});

function post(url, form, headers = {}) {
  return fetch(url, { method: 'POST', body: new URLSearchParams(form), headers, redirect: 'manual' });
}

// A new player's access token from the game's own endpoints.
async function playerToken(udid) {
  const identity = await (await post(`${gameUrl}/identity/anonymous`, {})).json();
  const token = await (await post(`${gameUrl}/auth/token`,
    { clientId: 'pictora-desktop', idToken: identity.idToken, udid })).json();
  assert.ok(token.accessToken);
  return token.accessToken;
}

test('a prize table changed on its page pays the next chest claim', async () => {
  for (const [label, viewport] of [['phone', phone], ['desktop', desktop]]) {
    const page = await newPage(viewport);
    await signIn(page, 'alice', password);
    await page.click('nav >> text=Prize tables');
    assert.equal(new URL(page.url()).pathname, '/prizes');
    await shoot(page, `prizes-${label}`);
    await page.context().close();
  }
  const page = await newPage(desktop);
  await signIn(page, 'alice', password);
  await page.goto(`${consoleUrl}/prizes`);
  await page.selectOption('select[name=chest_1_type]', 'FREE_HINT_REVEAL');
  await page.fill('input[name=chest_1_amount]', '9');
  const [saved] = await Promise.all([page.waitForNavigation(), page.click('text=Save the prize tables')]);
  assert.equal(saved.status(), 200);
  assert.match(await page.textContent('[role=status]'), /Saved/);
  assert.equal(await page.inputValue('input[name=chest_1_amount]'), '9');
  await shoot(page, 'prizes-saved');
  // A zero prize is refused with its reason.
  await page.fill('input[name=chest_2_amount]', '0');
  await page.evaluate(() => { document.querySelector('input[name=chest_2_amount]').removeAttribute('min'); });
  const [refused] = await Promise.all([page.waitForNavigation(), page.click('text=Save the prize tables')]);
  assert.equal(refused.status(), 400);
  assert.match(await page.textContent('[role=alert]'), /Chest day 2: the amount must be a whole number from 1/);
  await shoot(page, 'prizes-refused');
  await page.context().close();

  const token = await playerToken('browser-prizes');
  const claim = await post(`${gameUrl}/pictoraQuest/chest/claim-reward`, { dayNumber: '1' },
    { Authorization: `Bearer ${token}` });
  assert.equal(claim.status, 200);
  const { reward } = await claim.json();
  assert.equal(reward.benefitType, 'FREE_HINT_REVEAL');
  assert.equal(reward.benefitAmount, 9);
});

test('a daily word scheduled for tomorrow shows on the page, today stays read-only', async () => {
  for (const [label, viewport] of [['phone', phone], ['desktop', desktop]]) {
    const page = await newPage(viewport);
    await signIn(page, 'alice', password);
    await page.click('nav >> text=Daily words');
    await page.click('.languages >> text=English');
    assert.equal(new URL(page.url()).searchParams.get('language'), 'en');
    await shoot(page, `daily-${label}`);
    if (label === 'desktop') {
      const today = Math.floor(Date.now() / 86400000);
      assert.equal(await page.locator(`select[name=day_${today}]`).count(), 0, 'today is read-only');
      const tomorrow = page.locator(`select[name=day_${today + 1}]`);
      const options = await tomorrow.locator('option').evaluateAll((o) => o.map((x) => x.value));
      const current = await tomorrow.inputValue();
      const other = options.find((v) => v !== current);
      await tomorrow.selectOption(other);
      const [saved] = await Promise.all([page.waitForNavigation(), page.click('text=Save the daily words')]);
      assert.equal(saved.status(), 200);
      assert.equal(await page.locator(`select[name=day_${today + 1}]`).inputValue(), other);
      await page.goto(`${consoleUrl}/audit`);
      assert.match(await page.textContent('table.audit'), /daily word en/);
    }
    await page.context().close();
  }
});

test("a player's token never opens the console", async () => {
  const token = { accessToken: await playerToken('browser-test') };
  const context = await browser.newContext({ viewport: desktop,
    extraHTTPHeaders: { Authorization: `Bearer ${token.accessToken}` } });
  const page = await context.newPage();
  await page.goto(`${consoleUrl}/audit`);
  assert.equal(new URL(page.url()).pathname, '/sign-in');
  const write = await post(`${consoleUrl}/sign-out`, {}, { Authorization: `Bearer ${token.accessToken}` });
  assert.equal(write.status, 401);
  await context.close();
});

// The game's own requests for one player.
function game(token) {
  const auth = { Authorization: `Bearer ${token}` };
  return {
    rename: (name) => post(`${gameUrl}/player/update`, { name }, auth),
    me: async () => (await fetch(`${gameUrl}/player/me`, { headers: auth })).json(),
    progress: async () => (await fetch(`${gameUrl}/player/get-progress`, { headers: auth })).json(),
    upload: (level, coins) => fetch(`${gameUrl}/player/set-progress`, {
      method: 'POST',
      headers: { ...auth, 'Content-Type': 'application/json' },
      body: JSON.stringify({ CurrentLevel: level, Coins: coins, RevealHints: 2, RemoveHints: 1,
        EnteredInGameDay: 1767225600, OpenedQuest: '', CompletedQuest: '', DaysInRow: 1 }),
    }),
    json: (route, body) => fetch(`${gameUrl}${route}`, {
      method: 'POST', headers: { ...auth, 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    }),
    claimChest: () => post(`${gameUrl}/pictoraQuest/chest/claim-reward`, { dayNumber: '1' }, auth),
    rankedNames: async () => {
      const list = await (await post(`${gameUrl}/pictoraQuest/rating/player-rating-list`, { pageSize: '200' }, auth)).json();
      return list.Players.map((p) => p.name);
    },
  };
}

async function submit(page, selector) {
  const [answer] = await Promise.all([page.waitForNavigation(), page.click(selector)]);
  return answer;
}

test('a player found by name is renamed, hidden from the rankings, shown again and given earlier progress back', async () => {
  const ahead = game(await playerToken('browser-players-1'));
  const rude = game(await playerToken('browser-players-2'));
  assert.equal((await ahead.rename('Ahead of all')).status, 200);
  assert.equal((await rude.rename('Rude Name')).status, 200);
  assert.equal((await ahead.upload(20, 10)).status, 200);
  assert.equal((await rude.upload(12, 340)).status, 200);
  // What the player's page lists besides the progress.
  assert.equal((await rude.claimChest()).status, 200);
  assert.equal((await rude.json('/pictoraQuest/achievement/set',
    [{ id: 4, value: 12, operationId: 'browser-1', isSuccess: false }])).status, 200);
  assert.equal((await rude.json('/pictoraQuest/session/add', [{ id: 1, clientVersion: 3, deviceInfo: 'Pixel',
    osInfo: 'Android 14', sessionStartDate: Math.floor(Date.now() / 1000) - 900, sessionDuration: 840,
    timeZoneUTC: '+1', completedLevels: [10, 11, 12], hintsRevealOnLevels: [], hintsRemoveOnLevels: [11],
    hintsRevealCount: 0, hintsRemoveCount: 1, balance: 340, language: 'English' }])).status, 200);
  const before = await ahead.rankedNames();
  assert.ok(before.indexOf('Ahead of all') < before.indexOf('Rude Name'));

  const page = await newPage(desktop);
  await signIn(page, 'alice', password);
  await page.click('nav >> text=Players');
  await page.fill('#q', 'rude');
  await submit(page, 'form.search button');
  await shoot(page, 'players-desktop');
  await submit(page, 'table >> text=Rude Name');
  assert.equal(new URL(page.url()).pathname, '/player');
  assert.match(await page.textContent('main'), /Level\s*12/);

  // Rename: the game's name rules hold, then the new name is everywhere.
  await page.fill('#name', 'bad\u202Ename');
  const refused = await submit(page, 'text=Rename');
  assert.equal(refused.status(), 400);
  assert.match(await page.textContent('[role=alert]'), /control characters/);
  await page.goBack();
  await page.fill('#name', 'Friendly Name');
  assert.equal((await submit(page, 'text=Rename')).status(), 200);
  assert.match(await page.textContent('[role=status]'), /Renamed/);
  assert.equal((await rude.me()).name, 'Friendly Name');

  // A hide without the session's token is refused and changes nothing.
  await page.evaluate(() => document.querySelector('form[action="/player/hide"] input[name=csrf]').remove());
  assert.equal((await submit(page, 'text=Hide from the rankings')).status(), 403);
  assert.ok((await ahead.rankedNames()).includes('Friendly Name'));
  await page.goBack();
  await page.reload();

  assert.equal((await submit(page, 'text=Hide from the rankings')).status(), 200);
  assert.match(await page.textContent('[role=note]'), /Hidden from the rankings since/);
  assert.ok(!(await ahead.rankedNames()).includes('Friendly Name'), 'gone from the game ranking');
  await shoot(page, 'player-hidden-desktop');
  assert.equal((await submit(page, 'text=Show in the rankings again')).status(), 200);
  assert.deepEqual(await ahead.rankedNames(), before.map((n) => (n === 'Rude Name' ? 'Friendly Name' : n)),
    'back at the same place');

  // The player loses coins; the record the rename logged comes back.
  assert.equal((await rude.upload(13, 5)).status, 200);
  await page.reload();
  const restoreBefore = page.locator('td[data-label=Before]', { hasText: 'Rude Name' }).locator('button');
  await Promise.all([page.waitForNavigation(), restoreBefore.click()]);
  assert.match(await page.textContent('[role=status]'), /Progress restored on the server/);
  const restored = await rude.progress();
  assert.equal(restored.CurrentLevel, 12);
  assert.equal(restored.Coins, 340);
  await shoot(page, 'player-desktop');
  await page.goto(`${consoleUrl}/audit`);
  assert.match(await page.textContent('table.audit'), /restore progress of player \d+ from audit entry \d+ \(before\)/);
  await page.context().close();

  // A level that rose faster than a person plays shows as held.
  const speedy = game(await playerToken('browser-players-3'));
  assert.equal((await speedy.rename('Speedy')).status, 200);
  assert.equal((await speedy.upload(25, 0)).status, 200);
  assert.equal((await speedy.upload(900, 0)).status, 200);
  const held = await newPage(desktop);
  await signIn(held, 'alice', password);
  await held.goto(`${consoleUrl}/players?q=speedy`);
  await submit(held, 'table >> text=Speedy');
  assert.match(await held.textContent('[role=note]'), /level 900 is held out of the rankings/);
  await shoot(held, 'player-held-desktop');
  await held.context().close();

  const phonePage = await newPage(phone);
  await signIn(phonePage, 'alice', password);
  await phonePage.goto(`${consoleUrl}/players?q=friendly`);
  await shoot(phonePage, 'players-phone');
  await submit(phonePage, 'table >> text=Friendly Name');
  await shoot(phonePage, 'player-phone');
  await phonePage.context().close();
});

// A word for each language of the content that no level has: the first
// letters of the language's alphabet, moved on until unused.
function unusedWords() {
  const parse = (file) => fs.readFileSync(path.join(contentDir, file), 'utf8').trim().split('\n').map((l) => l.split(','));
  const table = parse('WordsLocalization.csv');
  const alphabets = parse('alphabets.csv');
  const words = {};
  const codes = Object.fromEntries(parse('languages.csv').slice(1).map(([code, name]) => [name, code]));
  table[0].slice(1).forEach((name, i) => {
    const used = new Set(table.slice(1).map((r) => r[i + 1]));
    const letters = [...new Set([...alphabets[1][alphabets[0].indexOf(name)]])];
    for (let start = 0; ; ++start) {
      const word = letters.slice(start, start + 5).join('');
      if (!used.has(word)) { words[codes[name]] = word; break; }
    }
  });
  return words;
}

async function catalogue(token, level, language) {
  const answer = await post(`${gameUrl}/pictoraQuest/update/get-list`,
    { startLevelToDownload: String(level), countLevelsToDownload: '1', language }, { Authorization: `Bearer ${token}` });
  return (await answer.json()).updates;
}

async function publishDrafts(page) {
  await page.goto(`${consoleUrl}/levels`);
  const [published] = await Promise.all([page.waitForNavigation(), page.click('button:has-text("Publish")')]);
  assert.equal(published.status(), 200);
  assert.match(await page.textContent('[role=status]'), /Published/);
}

test('a level added with four uploaded pictures and a word in every language is published and served', async () => {
  const pictures = [0, 1, 2, 3].map((i) => path.join(contentDir, 'images', 'en', `image_10${i + 1}_${i}.jpg`));
  const words = unusedWords();
  assert.equal(Object.keys(words).length, 13);
  const lastLevel = Math.max(...fs.readFileSync(path.join(contentDir, 'WordsLocalization.csv'), 'utf8').trim()
    .split('\n').slice(1).map((l) => Number(l.split(',')[0])));
  const level = lastLevel + 1;
  // One sign-in for every shot: the operator's sign-ins are rate-limited.
  const page = await newPage(desktop);
  await signIn(page, 'alice', password);
  for (const [label, viewport] of [['phone', phone], ['desktop', desktop]]) {
    await page.setViewportSize(viewport);
    await page.goto(consoleUrl);
    await page.click('nav >> text=Levels');
    assert.equal(new URL(page.url()).pathname, '/levels');
    await shoot(page, `levels-${label}`);
    await page.goto(`${consoleUrl}/levels/edit`);
    await shoot(page, `level-new-${label}`);
  }
  await page.goto(`${consoleUrl}/levels`);
  await page.click('text=Add a level');
  assert.match(await page.textContent('h1'), new RegExp(`New level ${level}`));
  const fillIn = async (english) => {
    for (const [code, word] of Object.entries(words)) await page.fill(`input[name=word_${code}]`, code === 'en' ? english : word);
    for (let i = 0; i < 4; ++i) await page.setInputFiles(`input[name=picture_${i}]`, pictures[i]);
    const [saved] = await Promise.all([page.waitForNavigation(), page.click('text=Save the draft')]);
    return saved;
  };
  // A word outside the alphabet first: refused with its reason, nothing kept.
  let answer = await fillIn('naïve');
  assert.equal(answer.status(), 400);
  assert.match(await page.textContent('[role=alert]'), /The English word "naïve" is refused: the letter "ï" is not in the alphabet/);
  await shoot(page, 'level-refused');
  await page.goto(`${consoleUrl}/levels/edit`);
  answer = await fillIn(words.en);
  assert.equal(answer.status(), 200);
  assert.equal(new URL(page.url()).pathname, '/levels/draft');
  assert.equal(await page.locator('figure.preview').count(), 13, 'a preview per language');
  assert.equal(await page.locator('figure.preview').first().locator('.pool span').count(), 12);
  await shoot(page, 'level-draft-desktop');
  await page.setViewportSize(phone);
  await shoot(page, 'level-draft-phone');
  await page.setViewportSize(desktop);

  const token = await playerToken('browser-levels');
  assert.deepEqual(await catalogue(token, level, 'en'), [], 'a draft is not served');
  await publishDrafts(page);
  await shoot(page, 'levels-published');
  for (const code of ['en', 'ru', 'tr']) {
    const [entry] = await catalogue(token, level, code);
    assert.equal(entry.levelNumber, level, code);
    const picture = await fetch(entry.images.image_0.url);
    assert.equal(picture.status, 200);
    assert.equal(picture.headers.get('content-type'), 'image/jpeg');
    assert.equal((await picture.arrayBuffer()).byteLength, entry.images.image_0.size);
  }
  const table = await (await post(`${gameUrl}/localization/get-list`, { category: 'WordsLocalization' },
    { Authorization: `Bearer ${token}`, Accept: 'application/csv' })).text();
  assert.ok(table.includes(`\n${level},${words.ru},${words.en},`), 'the new row in the word table');

  // New pictures for level 101 in English: a new version for the game.
  const [before] = await catalogue(token, 101, 'en');
  await page.goto(`${consoleUrl}/levels?language=en&q=ar`);
  await shoot(page, 'levels-search');
  await page.goto(`${consoleUrl}/levels?language=en&q=101`);
  await page.click('text=New pictures');
  await shoot(page, 'level-repicture');
  for (let i = 0; i < 4; ++i) await page.setInputFiles(`input[name=picture_${i}]`, pictures[(i + 1) % 4]);
  [answer] = await Promise.all([page.waitForNavigation(), page.click('text=Save the draft')]);
  assert.equal(answer.status(), 200);
  await publishDrafts(page);
  const [after] = await catalogue(token, 101, 'en');
  assert.notEqual(after.images.image_0.updatedAt, before.images.image_0.updatedAt);
  await page.goto(`${consoleUrl}/audit`);
  assert.match(await page.textContent('table.audit'), new RegExp(`publish level ${level} \\(tr\\)`));
  await page.context().close();
});
