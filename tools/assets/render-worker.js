'use strict';
// Worker thread: renders a share of the pictures.
const fs = require('fs');
const { parentPort, workerData } = require('worker_threads');
const { load, pictureJpeg, writeIfChanged } = require('./lib-render');

load(workerData.nodeModules);
for (const job of workerData.jobs) {
  const svg = fs.readFileSync(job.svg, 'utf8');
  writeIfChanged(job.out, pictureJpeg(svg, job.name));
}
parentPort.postMessage(workerData.jobs.length);
