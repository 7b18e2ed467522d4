// What the console's browser tests share: their arguments, the server they
// start and the browser they drive.
'use strict';
const { spawn, spawnSync } = require('node:child_process');
const { chromium } = require('playwright-core');

function arg(name) {
  const i = process.argv.indexOf(name);
  if (i < 0 || i + 1 >= process.argv.length) throw new Error(`missing ${name}`);
  return process.argv[i + 1];
}

// Starts pictora-server with both listeners on free loopback ports and
// `extra` options; resolves once both are named.
function startServer(serverBin, contentDir, dataDir, extra) {
  return new Promise((resolve, reject) => {
    const child = spawn(serverBin, ['--listen', '127.0.0.1:0', '--console-listen', '127.0.0.1:0', '--data-dir', dataDir,
      '--content-dir', contentDir, '--no-access-log', ...extra], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const game = out.match(/^pictora-server listening on ([^ ]+:\d+)/m);
      const console = out.match(/^pictora-server console listening on ([^ ]+:\d+)/m);
      if (game && console) resolve({ child, game: `http://${game[1]}`, console: `http://${console[1]}` });
    });
    child.on('exit', (code) => reject(new Error(`pictora-server ended with ${code}: ${out}`)));
  });
}

// Finds chromium as the build found it, else on PATH: users install it in
// different places.
function chromiumPath() {
  if (process.env.PICTORA_CHROMIUM) return process.env.PICTORA_CHROMIUM;
  const which = spawnSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' });
  return which.stdout.trim();
}

function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    // Chromium's own calls home would only be refused on a closed network.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

module.exports = { arg, startServer, launchBrowser };
