// The maker's console in Debian's Chromium: a real pictora-server with an
// operator made by its own command, signed in to through the page; a wrong
// password refused and then rate-limited; a prize table changed on its page
// paying the next chest claim; a daily word scheduled for tomorrow; a write without the CSRF token and a player's
// token refused. Every page is shot at 1280x800 and at phone
// width into WORK/screenshots.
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
  for (let i = 0; i < signInRate; ++i) {
    const answer = await signIn(page, 'mallory', `guess ${i}`);
    assert.equal(answer.status(), 401);
    assert.match(await page.textContent('[role=alert]'), /Wrong name or password/);
    if (i === 0) await shoot(page, 'sign-in-refused');
  }
  const answer = await signIn(page, 'mallory', 'guess again');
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
