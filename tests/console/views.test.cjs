// The console's views of play in Debian's Chromium: a known history sent
// through the game's own endpoints (players, session records over several
// days, level-finish and video events, chest claims on days set with the
// test clock, progress uploads), then the funnel, a level's time and hint
// figures, day-1 returns and the economy per reward variant read off the
// pages, each equal to what this test works out from what it sent. Every
// view is shot at 1280x800 and 390x844 into WORK/screenshots.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { arg, startServer, launchBrowser } = require('./lib.cjs');

const serverBin = arg('--server');
const contentDir = arg('--content');
const shots = path.join(arg('--work'), 'screenshots');
const password = 'correct horse battery';
const DAY = 86400;

let tmp;
let server;
let browser;
let today; // the server's UTC day when the history is read

async function call(url, body, token, json = false) {
  const headers = { Authorization: `Bearer ${token}` };
  if (json) headers['Content-Type'] = 'application/json';
  const answer = await fetch(url, {
    method: 'POST', headers, body: json ? JSON.stringify(body) : new URLSearchParams(body),
  });
  const text = await answer.text();
  assert.equal(answer.status, 200, `${url}: ${text}`);
  return JSON.parse(text);
}

async function setClock(offsetDays) {
  const answer = await fetch(`${server.game}/test/clock`, { method: 'POST', body: new URLSearchParams({ offset: String(offsetDays * DAY) }) });
  const j = await answer.json();
  return Math.floor(j.serverTime / DAY);
}

async function newPlayer(udid) {
  const post = (url, form) => fetch(url, { method: 'POST', body: new URLSearchParams(form) }).then((r) => r.json());
  const identity = await post(`${server.game}/identity/anonymous`, {});
  const token = await post(`${server.game}/auth/token`, { clientId: 'pictora-desktop', idToken: identity.idToken, udid });
  assert.ok(token.accessToken);
  return token.accessToken;
}

function session(id, day, language, completed, reveal = [], remove = []) {
  return {
    id, clientVersion: 125, deviceInfo: 'test', osInfo: 'Linux | Linux', sessionStartDate: day * DAY + 9 * 3600,
    sessionDuration: 301, timeZoneUTC: '+00:00', completedLevels: completed, hintsRevealOnLevels: reveal,
    hintsRemoveOnLevels: remove, hintsRevealCount: 0, hintsRemoveCount: 0, balance: 100, language,
  };
}

function event(day, name, parameters, variant) {
  return { id: crypto.randomBytes(16).toString('hex'), name, time: (day * DAY + 10 * 3600) * 1000, parameters, variant, language: 'EN' };
}

function finish(day, level, seconds, variant, { clear = '0', letters = 0, repeat = 'new', prize = 4 } = {}) {
  const hints = (clear === '1' && level > 0 ? 80 : 0) + letters * 60;
  return event(day, 'KVR_FINISH', [['level_id', String(level)], ['days', '0'], ['localization', 'EN'],
    ['hint_clear', clear], ['hint_letter', String(letters)], ['kvr_balance', 100], ['kvr_balance_mod', prize - hints],
    ['kvr_time', seconds], ['kvr_level_repeat', repeat]], variant);
}

const video = (day, variant) => event(day, 'KVR_REWARDED', [['level_id', '3'], ['kvr_rewarded_type', 'coins_shop'], ['days', '0']], variant);

// The history, per player: its language, sessions (day relative to today,
// levels solved, levels of each hint kind) and events.
function history(t) {
  return [
    { language: 'English', variant: 'base', sessions: [[-12, [-1, 0, 1]], [-11, [2], [3]], [-5, [3, 4], [3]]],
      events: [finish(t - 11, 3, 20, 'base'), finish(t - 5, 3, 35, 'base', { letters: 2 }), video(t - 5, 'base')] },
    { language: 'English', variant: 'base', sessions: [[-12, [-1, 0]], [-11, [1, 2]], [-10, [3], [], [3]]],
      events: [finish(t - 10, 3, 50, 'base', { clear: '1' }), finish(t - 10, 3, 400, 'base', { repeat: 'repeat' })] },
    { language: 'English', variant: 'alt', sessions: [[-12, [-1, 0, 1, 2]], [-2, [3, 4, 5], [3]]],
      events: [finish(t - 2, 3, 61, 'alt', { letters: 1, prize: 0 }), video(t - 2, 'alt'), video(t - 2, 'alt')] },
    { language: 'German', variant: 'alt', sessions: [[-11, [-1]], [-10, [0, 1]]],
      events: [finish(t - 10, 1, 15, 'alt', { prize: 0 })] },
    { language: 'German', variant: 'base', sessions: [[-11, []], [-9, [-1, 0, 1, 2, 3]]],
      events: [finish(t - 9, 3, 90, 'base')] },
    { language: 'English', variant: 'base', sessions: [[-3, [-1, 0]], [-2, [1]], [-1, [2]]], events: [] },
    // A variant a spreadsheet would read as a formula.
    { language: 'English', variant: '=1+2', sessions: [], events: [video(t - 3, '=1+2')] },
  ];
}

// What the views should show, worked out from the history alone.
function expected(players, t) {
  const furthest = players.map((p) => {
    let level = -Infinity; let day = 0;
    for (const [d, completed] of p.sessions) {
      const at = Math.max(-1, completed.length ? Math.max(...completed) + 1 : -1);
      if (at > level) { level = at; day = t + d; }
    }
    return { level, day, language: p.language };
  });
  const reached = (level, lang) => furthest.filter((f) => f.level >= level && (!lang || f.language === lang)).length;
  const stopped = (level, lang) => furthest.filter((f) => f.level === level && f.day <= t - 7 && (!lang || f.language === lang)).length;
  const times = players.flatMap((p) => p.events).filter((e) => e.name === 'KVR_FINISH'
    && e.parameters[0][1] === '3' && e.parameters[8][1] !== 'repeat').map((e) => e.parameters[7][1]).sort((a, b) => a - b);
  const rank = (pct) => times[Math.max(1, Math.ceil((pct * times.length) / 100)) - 1];
  // Sessions are [day, solved, reveal-hint levels, remove-hint levels].
  const used = (kind) => players.filter((p) => p.sessions.some((s) => (s[kind] || []).includes(3))).length;
  const share = (n, of) => `${((100 * n) / of).toFixed(1)}%`;
  // Active days: session days and event days; the cohort is the first.
  const days = players.map((p) => new Set([...p.sessions.map((s) => t + s[0]), ...p.events.map((e) => Math.floor(e.time / 1000 / DAY))]));
  const first = days.map((d) => Math.min(...d));
  const cohortDay = t - 12;
  const cohort = first.filter((f) => f === cohortDay).length;
  const day1 = days.filter((d, i) => first[i] === cohortDay && d.has(cohortDay + 1)).length;
  const economy = {};
  for (const p of players) {
    for (const e of p.events) {
      const row = economy[e.variant] ??= { levels: 0, videos: 0, chest: 0, hints: 0 };
      if (e.name === 'KVR_REWARDED') row.videos += 10;
      if (e.name !== 'KVR_FINISH') continue;
      const [level, clear, letters, mod] = [Number(e.parameters[0][1]), e.parameters[3][1], Number(e.parameters[4][1]), e.parameters[6][1]];
      const hints = (clear === '1' && level > 0 ? 80 : 0) + letters * 60;
      row.levels += mod + hints;
      row.hints += hints;
    }
  }
  return { reached, stopped, median: rank(50), p90: rank(90), finishes: times.length,
    reveal: share(used(2), reached(3)), remove: share(used(3), reached(3)), cohort, day1, day1Share: share(day1, cohort), economy, cohortDay };
}

// The rows of a view's table as text, by its id.
const rows = (page, id) => page.$$eval(`#${id} tbody tr`, (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));

async function signIn(page) {
  await page.goto(`${server.console}/sign-in`);
  await page.fill('#name', 'alice');
  await page.fill('#password', password);
  await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
  assert.equal(new URL(page.url()).pathname, '/', 'signed in');
}

let players;
let want;
const chestPaid = {}; // coins per variant from the claims' answers

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'pictora-views-'));
  fs.mkdirSync(shots, { recursive: true });
  const dataDir = path.join(tmp, 'data');
  const add = spawnSync(serverBin, ['console-user', 'add', 'alice', '--data-dir', dataDir], { input: `${password}\n`, encoding: 'utf8' });
  assert.equal(add.status, 0, add.stderr);
  server = await startServer(serverBin, contentDir, dataDir, ['--test-clock', '--token-lifetime', String(30 * DAY),
    '--levels-per-minute', '0', '--rate-console-sign-in', '100']);
  today = await setClock(0);
  players = history(today);
  const tokens = [];
  for (const [i, p] of players.entries()) {
    const token = await newPlayer(`views-${i}`);
    tokens.push(token);
    if (p.events.length) await call(`${server.game}/analytics/events`, p.events, token, true);
    // Sent as the game does: the finished sessions, oldest first, in two uploads.
    const records = p.sessions.map(([d, completed, reveal, remove], n) => session(n + 1, today + d, p.language, completed, reveal, remove));
    if (!records.length) continue;
    await call(`${server.game}/pictoraQuest/session/add`, records.slice(0, 1), token, true);
    await call(`${server.game}/pictoraQuest/session/add`, records.slice(1), token, true);
  }
  // Chest claims on three server days: players 0 and 2 on day 1 of their
  // row, player 0 again the next day (day 2), player 4 today.
  const claim = async (i, dayNumber) => {
    const { reward } = await call(`${server.game}/pictoraQuest/chest/claim-reward`, { dayNumber }, tokens[i]);
    if (reward.benefitType === 'COINS') chestPaid[players[i].variant] = (chestPaid[players[i].variant] ?? 0) + reward.benefitAmount;
  };
  await setClock(-2);
  await claim(0, 1);
  await claim(2, 1);
  await setClock(-1);
  await claim(0, 2);
  await setClock(0);
  await claim(4, 1);
  // Progress uploads: streaks and a daily quest solved yesterday.
  const progress = (days, quest) => ({ CurrentLevel: 4, Coins: 120, RevealHints: 0, RemoveHints: 0, EnteredInGameDay: today * DAY,
    OpenedQuest: quest, CompletedQuest: quest, DaysInRow: days });
  await call(`${server.game}/player/set-progress`, progress(3, String((today - 1) * DAY + 600)), tokens[0], true);
  await call(`${server.game}/player/set-progress`, progress(1, ''), tokens[5], true);
  want = expected(players, today);
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.child.kill('SIGTERM');
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

// Opens a view signed in, waits for its chart and shoots it at both sizes.
async function openView(pathAndQuery, shot) {
  let first;
  for (const [label, viewport] of [['phone', { width: 390, height: 844 }], ['desktop', { width: 1280, height: 800 }]]) {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    const refused = [];
    page.on('console', (m) => { if (/Content Security Policy|Refused/.test(m.text())) refused.push(m.text()); });
    await signIn(page);
    const answer = await page.goto(`${server.console}${pathAndQuery}`);
    assert.equal(answer.status(), 200);
    if (await page.$('canvas[data-chart]')) await page.waitForSelector('canvas[data-drawn=yes]', { timeout: 10000 });
    await page.screenshot({ path: path.join(shots, `${shot}-${label}.png`), fullPage: true });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `${shot} is ${overflow}px wider than the window`);
    assert.deepEqual(refused, [], 'nothing refused by the page policy');
    if (label === 'desktop') first = page; else await context.close();
  }
  return first;
}

test('the funnel counts the players who reached each level and those who stopped there', async () => {
  const page = await openView('/views/funnel', 'views-funnel');
  const levels = await rows(page, 'funnel-levels');
  assert.ok(levels.length > 0);
  for (const [level, reached, , stopped] of levels) {
    assert.equal(Number(reached), want.reached(Number(level)), `reached level ${level}`);
    assert.equal(Number(stopped), want.stopped(Number(level)), `stopped at level ${level}`);
  }
  // The steepest drops, largest share first, link to the level's page; each
  // level of the table to its figures.
  const drops = await rows(page, 'funnel-drops');
  assert.ok(drops.length > 0 && drops.length <= 10);
  assert.equal(drops[0][0], '4', 'half of those who reached level 4 stopped there');
  await Promise.all([page.waitForNavigation(), page.click('#funnel-drops tbody tr:first-child a')]);
  assert.equal(new URL(page.url()).pathname, '/levels');
  assert.equal(new URL(page.url()).searchParams.get('q'), '4');
  await page.goBack();
  await Promise.all([page.waitForNavigation(), page.click('#funnel-levels tbody tr:first-child a')]);
  assert.equal(new URL(page.url()).pathname, '/views/level');
  // Per language: German alone.
  await page.goto(`${server.console}/views/funnel?language=German`);
  for (const [level, reached] of await rows(page, 'funnel-levels')) assert.equal(Number(reached), want.reached(Number(level), 'German'));
  await page.screenshot({ path: path.join(shots, 'views-funnel-german-desktop.png'), fullPage: true });
  // The CSV holds the table as shown.
  const csv = await (await page.request.get(`${server.console}/views/funnel.csv?table=levels`)).text();
  assert.match(csv, /^Level,Reached,On it now,Stopped there,Stopped share\r?\n/);
  assert.equal(csv.trim().split('\n').length, levels.length + 1);
  await page.context().close();
});

test("a level's time and hint figures", async () => {
  const page = await openView('/views/level?level=3', 'views-level');
  const figures = Object.fromEntries(await rows(page, 'level-figures'));
  assert.equal(Number(figures.Finishes), want.finishes);
  assert.equal(Number(figures['Median s']), want.median);
  assert.equal(Number(figures['90th percentile s']), want.p90);
  assert.equal(figures['Reveal hint share'], want.reveal);
  assert.equal(figures['Remove hint share'], want.remove);
  await page.context().close();
  const table = await openView('/views/difficulty', 'views-difficulty');
  const level3 = (await rows(table, 'difficulty-levels')).find((r) => r[0] === '3');
  assert.deepEqual(level3.slice(2, 7), [String(want.finishes), String(want.median), String(want.p90), want.reveal, want.remove]);
  await table.context().close();
});

test('day-1 returns by install-day cohort', async () => {
  const page = await openView('/views/retention', 'views-retention');
  const dayText = new Date(want.cohortDay * DAY * 1000).toISOString().slice(0, 10);
  const row = (await rows(page, 'retention-cohorts')).find((r) => r[0] === dayText);
  assert.ok(row, `a cohort of ${dayText}`);
  assert.deepEqual(row.slice(1, 4), [String(want.cohort), String(want.day1), want.day1Share]);
  await page.context().close();
});

test('the economy split by reward variant', async () => {
  const page = await openView('/views/economy', 'views-economy');
  const variants = Object.fromEntries((await rows(page, 'economy-variants')).map((r) => [r[0], r]));
  for (const [variant, e] of Object.entries(want.economy)) {
    // Shown (and downloaded) with an apostrophe first, never as a formula.
    const r = variants[/^[=+\-@]/.test(variant) ? `'${variant}` : variant];
    assert.ok(r, `variant ${variant}`);
    // Levels, daily, chest, achievements, videos, hints spent.
    assert.equal(Number(r[1]), e.levels, `${variant} levels`);
    assert.equal(Number(r[3]), chestPaid[variant] ?? 0, `${variant} chest`);
    assert.equal(Number(r[5]), e.videos, `${variant} videos`);
    assert.equal(Number(r[6]), e.hints, `${variant} hints`);
  }
  await page.context().close();
});

test('the daily features: chest claims per day number, streaks, quests', async () => {
  const page = await openView('/views/daily-features', 'views-daily-features');
  assert.deepEqual(await rows(page, 'daily-features-chest'), [['1', '3'], ['2', '1']]);
  assert.deepEqual(await rows(page, 'daily-features-streaks'), [['1', '1'], ['3', '1']]);
  const yesterday = new Date((today - 1) * DAY * 1000).toISOString().slice(0, 10);
  assert.deepEqual((await rows(page, 'daily-features-quests')).find((r) => r[0] === yesterday), [yesterday, '1']);
  await page.context().close();
  const index = await openView('/views', 'views-index');
  await index.context().close();
});

test('every table of every view downloads as CSV with the columns shown', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await signIn(page);
  for (const view of ['funnel', 'difficulty', 'retention', 'economy', 'daily-features', 'level?level=3']) {
    await page.goto(`${server.console}/views/${view}`);
    const tables = await page.$$eval('h2 a.csv', (links) => links.map((a) => {
      const table = a.parentElement.nextElementSibling.querySelector('table');
      return { href: a.getAttribute('href'), head: table ? [...table.querySelectorAll('th')].map((th) => th.textContent) : null,
        rows: table ? table.querySelectorAll('tbody tr').length : 0 };
    }));
    assert.ok(tables.length > 0, view);
    for (const t of tables) {
      const answer = await page.request.get(`${server.console}${t.href}`);
      assert.equal(answer.status(), 200, t.href);
      assert.match(answer.headers()['content-type'], /^text\/csv/);
      const text = await answer.text();
      assert.doesNotMatch(text, /(^|,)=1\+2/m, 'no cell starts a formula');
      const lines = text.trim().split(/\r?\n/);
      if (t.head) {
        assert.equal(lines[0], t.head.join(','), t.href);
        assert.equal(lines.length, t.rows + 1, t.href);
      }
    }
  }
  await context.close();
});
