// The browser build played end to end in Debian's Chromium on a phone
// (390x844, touch) against a real pictora-server on a free loopback port:
// the page loads and signs in, both lessons and level 1 are played by taps
// on the screen, and the server's progress record must equal the device's.
// A reload keeps the progress (IndexedDB), and a second tab waits for the
// first one instead of writing over its data; there the physical keyboard
// plays a level and the browser's Back acts as the game's back key.
//
//   node game_play.mjs SERVER_BINARY CONTENT_DIR WEB_DIR ASSETS_DIR SHOT_DIR
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { find, launchPhone, pause, pref, startServer, tap, typeWord, waitActive, waitFor } from "./harness.mjs";

const [serverBinary, contentDir, webDir, assetsDir, shotDir] = process.argv.slice(2);
mkdirSync(shotDir, { recursive: true });
const failures = [];
const expect = (ok, what) => {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures.push(what);
};

// The English answer of a level (-1 and 0 are the lessons), from the table
// the game carries.
const manifest = JSON.parse(readFileSync(join(assetsDir, "manifest.json"), "utf8"));
const table = readFileSync(join(assetsDir, manifest["Localization/WordsLocalization"]), "utf8").split(/\r?\n/);
const english = table[0].split(",").indexOf("English");
const word = (level) => table.find((row) => row.split(",")[0] === String(level)).split(",")[english];

const server = await startServer(serverBinary, contentDir, webDir);
const waitPref = (page, key, value, limit = 20) =>
  waitFor(`${key} = ${value}`, limit, async () => (await pref(page, key)) === value);

async function winAndContinue(page) {
  await waitActive(page, "Canvas/Windows/WinScreen", 10);
  await pause(1);
  await tap(page, "Canvas/Windows/WinScreen/Card/ContinueButton");
  await pause(1.5);
}

async function expectServerHoldsDeviceProgress(page, when) {
  await waitPref(page, "IsSynchronized", "1", 30);
  await waitPref(page, "DataIsNeedToSend", "0", 30);
  const device = {
    current_level: await pref(page, "current_level"),
    coins: await pref(page, "current_coins_amount"),
    reveal_hints: (await pref(page, "FREE_HINT_REVEAL")) ?? "0",
    remove_hints: (await pref(page, "FREE_HINT_REMOVE")) ?? "0",
  };
  const stored = Object.fromEntries(Object.keys(device).map((c) => [c, server.value(`SELECT ${c} FROM progress`)]));
  expect(JSON.stringify(stored) === JSON.stringify(device),
         `${when}: the server's progress ${JSON.stringify(stored)} equals the device's ${JSON.stringify(device)}`);
  return device;
}

const { browser, context } = await launchPhone();
try {
  const page = await context.newPage();
  page.on("pageerror", (e) => expect(false, `no script error on the page (${e})`));
  await page.goto(server.url);

  // Both lessons, then level 1, by taps.
  await waitActive(page, "Canvas/PanelGamePlay", 30);
  await pause(3.5);  // the splash fades out
  await page.screenshot({ path: join(shotDir, "web_first_lesson.png") });
  await typeWord(page, word(-1));
  await winAndContinue(page);
  await tap(page, "Canvas/PanelGamePlay/HintsButton");
  await pause(0.5);
  await tap(page, "Canvas/Windows/HintScreen/Card/RemoveLettersItem");
  await pause(1);
  await typeWord(page, word(0));
  await winAndContinue(page);
  await waitFor("level 1", 10, async () =>
    (await find(page, "Canvas/PanelGamePlay/TopBar/LevelNumber"))?.text === "Level 1");
  await typeWord(page, word(1));
  await winAndContinue(page);
  await page.screenshot({ path: join(shotDir, "web_after_level_1.png") });
  expect(await page.evaluate(() => Module.pictoraLaterLoaded), "the later levels' pictures came after the start");
  const played = await expectServerHoldsDeviceProgress(page, "after level 1");
  expect(played.current_level === "2", `the device is at level 2 (${played.current_level})`);
  expect((await pref(page, "TutorialSteps")) === "4", "both lessons are done");
  expect(server.value("SELECT count(*) FROM players") === "1", "one player signed in");
  const kept = await page.evaluate(() => ({ local: localStorage.length, cookie: document.cookie }));
  expect(kept.local === 0 && kept.cookie === "", `nothing in local storage or a cookie (${JSON.stringify(kept)})`);

  // A reload reads the same state back from IndexedDB.
  await waitFor("the data folder in IndexedDB", 10, () => page.evaluate(() => Module.pictoraStored));
  await page.reload();
  await waitActive(page, "Canvas/Lobby/PlayButton", 30);
  expect((await pref(page, "current_level")) === "2", "the reload kept the level");
  await expectServerHoldsDeviceProgress(page, "after the reload");
  expect(server.value("SELECT count(*) FROM players") === "1", "the reload kept the player (no second sign-in)");

  // A second tab waits while the first one runs, then starts on its data.
  const second = await context.newPage();
  await second.goto(server.url);
  await second.waitForSelector("#pictora-waiting", { timeout: 10000 });
  await second.screenshot({ path: join(shotDir, "web_second_tab.png") });
  expect(!(await second.evaluate(() => Module.calledRun)), "the second tab waits while the first one runs");
  await page.close();
  await waitActive(second, "Canvas/Lobby/PlayButton", 30);
  expect((await pref(second, "current_level")) === "2", "the second tab starts at level 2");
  await expectServerHoldsDeviceProgress(second, "in the second tab");
  await second.screenshot({ path: join(shotDir, "web_second_tab_started.png") });

  // The physical keyboard plays as on the desktop; the browser's Back is
  // the game's back key and the page stays.
  await pause(1);
  await tap(second, "Canvas/Lobby/PlayButton");
  await waitActive(second, "Canvas/PanelGamePlay/Letters", 20);
  await pause(2);
  expect((await find(second, "Canvas/PanelGamePlay/TopBar/LevelNumber"))?.text === "Level 2", "level 2 opens");
  await second.keyboard.type(word(2).toLowerCase(), { delay: 150 });
  await winAndContinue(second);
  await second.goBack();
  await waitActive(second, "Canvas/Lobby/PlayButton", 10);
  expect(new URL(second.url()).pathname === "/play/", `Back leaves the page where it is (${second.url()})`);
  await second.screenshot({ path: join(shotDir, "web_back_to_lobby.png") });
  await expectServerHoldsDeviceProgress(second, "after a level by keyboard");

  // The settings say whether reminders can come, and follow the answer.
  const reminders = "Canvas/Windows/Settings/Card/RemindersText";
  await tap(second, "Canvas/Lobby/SettingsButton");
  await waitActive(second, reminders);
  await pause(0.5);
  await second.screenshot({ path: join(shotDir, "web_settings.png") });
  expect((await find(second, reminders))?.text === "Reminders: tap to allow notifications",
         `the settings offer to allow reminders (${(await find(second, reminders))?.text})`);
  await context.grantPermissions(["notifications"]);
  await waitFor("the reminders line to follow", 5, async () =>
    (await find(second, reminders))?.text === "Reminders are on");

  // Analytics reach the same sink as the desktop's.
  await waitFor("analytics events on the server", 90, async () =>
    Number(server.value("SELECT count(*) FROM analytics_events")) > 0);
  console.log(`ok   analytics on the server: ${server.value("SELECT count(*) FROM analytics_events")} events`);
} catch (e) {
  expect(false, String(e));
} finally {
  await browser.close();
  server.stop();
}
if (failures.length) {
  console.log(`${failures.length} failed`);
  process.exit(1);
}
console.log("all passed");
