// The review page on rigs of real size: tubes of 250,000 and 1,000,000
// vertices bound to a chain of 40 joints, four influences a vertex, as
// scene files. skinhost reads each, colours one joint and writes the page;
// headless Chromium opens the page from disk three times. Both run on two
// CPUs (taskset -c 0,1), as a rigger's laptop gives them. Prints for each
// size the page's size, the time to write it (a run that saves the page
// against one that does not, the median of five each), the time to open
// it (navigation to the first frame drawn, by the page's own clock, and
// until that frame is on screen), the time to step to another joint and to
// show every joint at once; and whether the targets are met at 1M.
//
//   node ReviewPageBench.mjs SKINHOST WORK_FOLDER
//
// Exit status 1 when a target is not met.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { Chromium, findChromium } from '../tests/browser/Chromium.mjs';

const kUsage = `usage: node ReviewPageBench.mjs SKINHOST WORK_FOLDER

The review page on tubes of 250,000 and 1,000,000 vertices, 40 joints: its size, the time
to write it, and the time headless Chromium takes to open it and to step between joints,
on two CPUs. SKINHOST is the skinhost program; the scene files and pages go to WORK_FOLDER.
Exit status 1 when a target is not met.
`;
const words = process.argv.slice(2);
if (words.includes('--help') || words.includes('-h')) {
  process.stdout.write(kUsage);
  process.exit(0);
}
const option = words.find((word) => word.startsWith('-'));
const mistake = option ? `unknown option ${option}`
  : words.length !== 2 ? `expected SKINHOST and WORK_FOLDER, got ${words.length} arguments` : '';
if (mistake) {
  process.stderr.write(`ReviewPageBench.mjs: ${mistake} (--help says what it takes)\n`);
  process.exit(2);
}
const [skinhost, work] = words;
const kSizes = [{ rings: 500, segments: 500 }, { rings: 1000, segments: 1000 }];
const kJoints = 40, kInfluences = 4;
const kCpus = '0,1';
// At 1M vertices.
const kTargets = { bytes: 45e6, writeSeconds: 0.5, openSeconds: 2 };

// The scene in the host's JSON format, written as text in pieces: a tube
// along x, four neighbouring joints a vertex, blending along it.
function writeTubeScene(file, { rings, segments }) {
  const out = fs.openSync(file, 'w');
  const write = (parts) => fs.writeSync(out, parts.join(''));
  const vertexCount = rings * segments;
  write(['{"nodes":[{"name":"body","type":"transform"},{"name":"bodyShape","type":"mesh","parent":0,"points":[']);
  for (let r = 0; r < rings; ++r) {
    const row = [];
    for (let s = 0; s < segments; ++s) {
      const angle = (2 * Math.PI * s) / segments, x = (20 * r) / (rings - 1);
      const radius = 1 + 0.15 * Math.sin(x * 0.9);
      row.push(`[${x.toFixed(4)},${(radius * Math.cos(angle)).toFixed(4)},${(radius * Math.sin(angle)).toFixed(4)}]`);
    }
    write([r ? ',' : '', row.join(',')]);
  }
  write(['],"faces":[']);
  for (let r = 0; r + 1 < rings; ++r) {
    const row = [];
    for (let s = 0; s < segments; ++s) {
      const a = r * segments + s, b = r * segments + ((s + 1) % segments);
      row.push(`[${a},${a + segments},${b + segments},${b}]`);
    }
    write([r ? ',' : '', row.join(',')]);
  }
  write([']}']);
  for (let j = 0; j < kJoints; ++j) write([`,{"name":"joint${j}","type":"joint"${j ? `,"parent":${j + 1}` : ''}}`]);
  const influences = Array.from({ length: kJoints }, (_, j) => j + 2);
  write([`,{"name":"skinCluster1","type":"skinCluster","geometry":1,"influences":[${influences}],"weights":[`]);
  const bands = kJoints - kInfluences + 1;
  for (let r = 0; r < rings; ++r) {
    const along = (r * bands) / rings, first = Math.floor(along), f = along - first;
    const raw = [1 - f + 0.05, 1, 1, f + 0.05];
    const total = raw.reduce((a, b) => a + b, 0);
    const row = [];
    for (let s = 0; s < segments; ++s) {
      const v = r * segments + s;
      raw.forEach((w, k) => row.push(`[${v},${first + k},${(w / total).toFixed(5)}]`));
    }
    write([r ? ',' : '', row.join(',')]);
  }
  write([']}]}']);
  fs.closeSync(out);
  return vertexCount;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Seconds skinhost takes for args, on the bench's CPUs.
function timeSkinhost(args) {
  const started = process.hrtime.bigint();
  const done = spawnSync('taskset', ['-c', kCpus, skinhost, ...args], { encoding: 'utf8' });
  if (done.status !== 0) throw new Error(`skinhost ${args.join(' ')} failed:\n${done.stderr}`);
  return Number(process.hrtime.bigint() - started) / 1e9;
}

// Writes the page; how long the save takes, beside the rest of the run.
function writePage(scene, page) {
  const colour = [scene, '-c', 'select body', '-c', 'skinTint skinCluster1 joint17'];
  const withPage = [], without = [];
  for (let run = 0; run < 5; ++run) {
    withPage.push(timeSkinhost([...colour, '-c', `save "${page}"`]));
    without.push(timeSkinhost(colour));
  }
  return { writeSeconds: Math.max(0, median(withPage) - median(without)), readSeconds: median(without) };
}

// Opens the page three times: the open times and the time from the down
// key to the next joint drawn and from a click on "All joints" to every
// joint drawn, the medians.
async function openPage(chromium, page) {
  const opens = [], drawn = [], steps = [], allJoints = [];
  for (let run = 0; run < 3; ++run) {
    const browser = await Chromium.launch(chromium, { width: 1080, height: 600, cpus: kCpus });
    try {
      const started = Date.now();
      await browser.call('Page.navigate', { url: pathToFileURL(page).href + '#cluster=skinCluster1&joint=joint0' });
      await browser.waitFor("['ready', 'error'].includes(document.body.dataset.state)", 60000, 'the page to draw');
      if ((await browser.evaluate('document.body.dataset.state')) !== 'ready')
        throw new Error('the page failed: ' + (await browser.evaluate("document.getElementById('message').textContent")));
      await browser.settle();
      drawn.push(Date.now() - started);
      opens.push(Number(await browser.evaluate('document.body.dataset.loadMs')));
      const timed = async (action, shown, what) => {
        const before = Date.now();
        await action();
        await browser.waitFor(`document.body.dataset.shown === '${shown}'`, 20000, what);
        await browser.settle();
        return Date.now() - before;
      };
      steps.push(await timed(() => browser.key('ArrowDown', 'ArrowDown', 40), 'skinCluster1/joint1', 'the next joint'));
      allJoints.push(await timed(() => browser.evaluate("document.querySelector('#entries li.joints').click()"),
        'joints', 'every joint'));
    } finally {
      await browser.close();
    }
  }
  return { open: median(opens), opens, drawn: median(drawn), step: median(steps), allJoints: median(allJoints) };
}

async function main() {
  const chromium = findChromium();
  if (!chromium) throw new Error('Chromium is not installed (scripts/install-deps installs it)');
  fs.mkdirSync(work, { recursive: true });
  let met = true;
  console.log(`\nreview page of a tube with ${kJoints} joints, ${kInfluences} influences a vertex, on CPUs ${kCpus}`);
  for (const size of kSizes) {
    const scene = path.join(work, 'tube.json'), page = path.join(work, 'tube.html');
    const vertexCount = writeTubeScene(scene, size);
    const { writeSeconds, readSeconds } = writePage(scene, page);
    const bytes = fs.statSync(page).size;
    const shown = await openPage(chromium, page);
    const atTarget = vertexCount === 1e6;
    const verdict = !atTarget ? '' : bytes < kTargets.bytes && writeSeconds < kTargets.writeSeconds &&
      shown.drawn / 1000 < kTargets.openSeconds ? '[met] ' : '[NOT MET] ';
    if (verdict === '[NOT MET] ') met = false;
    console.log(`  ${verdict}${vertexCount.toLocaleString('en')} vertices: ${(bytes / 1e6).toFixed(1)} MB, ` +
      `written in ${writeSeconds.toFixed(3)} s (the run without the page: ${readSeconds.toFixed(2)} s), ` +
      `open ${(shown.open / 1000).toFixed(2)} s by the page's clock (${shown.opens.join(', ')} ms), ` +
      `on screen ${(shown.drawn / 1000).toFixed(2)} s; next joint ${shown.step} ms, every joint ${shown.allJoints} ms`);
    fs.rmSync(scene);
  }
  console.log(`  targets at 1M vertices: under ${kTargets.bytes / 1e6} MB, written in under ${kTargets.writeSeconds} s, ` +
    `on screen in under ${kTargets.openSeconds} s`);
  return met ? 0 : 1;
}

main().then((code) => process.exit(code), (error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
