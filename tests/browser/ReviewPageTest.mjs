// The review page in a real browser: skinhost writes the page of the
// sample limb, headless Chromium opens it from disk, and the test works the
// page's own controls (the address, a key press, a click, the filter box,
// the mouse over the model) and compares what the view shows with the
// host's own pictures of the same joints, made by running skinTint; then
// the same on the limb standing in a scene whose up is z, turned, framed
// again and resized; then the changes view of a page saved after a compare
// with an earlier version of the limb.
//
//   node ReviewPageTest.mjs SKINHOST SCRATCH_FOLDER
//
// It works in a new folder of its own in SCRATCH_FOLDER, so that two runs
// at once never meet, removed when every check passes and kept otherwise.
// Exit status 0 when every check passes, 1 when one fails, 77 (skipped)
// when Chromium is missing and SKINTINT_SKIP_BROWSER_TESTS=1 says that is
// expected; without that variable a missing Chromium fails.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { Chromium, findChromium } from './Chromium.mjs';
import { readPng } from './Png.mjs';

const [skinhost, scratch] = process.argv.slice(2);
if (!skinhost || !scratch) {
  console.error('usage: node ReviewPageTest.mjs SKINHOST SCRATCH_FOLDER');
  process.exit(2);
}
let work = '';

const kJoints = ['shoulder', 'elbow', 'wrist'];
const kPanelWidth = 280;  // the page's list, left of the view
const kView = { x: kPanelWidth, y: 0, width: 800, height: 600 };  // the host's default picture size
const kSmallView = { x: kPanelWidth, y: 0, width: 600, height: 400 };  // a picture whose legend is laid out smaller
const kGrey = 153;  // the host's colour of an uncoloured vertex, 0.6, as a byte

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}  ${what}`);
  if (!ok) failures += 1;
}

// Runs skinhost, expecting the exit status given (0 unless said), with
// input as its standard input.
function run(args, { input = '', status = 0 } = {}) {
  const done = spawnSync(skinhost, args, { cwd: work, encoding: 'utf8', input });
  if (done.status !== status)
    throw new Error(`skinhost ${args.join(' ')} ended with ${done.status}, not ${status}:\n${done.stderr}`);
  return done.stdout;
}

// The rectangles of the view that the page draws over the model (its
// name, the Frame button, the readout, the legend), each with a margin of
// kMaskMargin: the picture's own legend panel lies within the page's
// legend and that margin at the sizes tested (were it not, its pixels
// would only make the pictures look further apart).
const kMaskMargin = 16;
const kOverlays = ['shown', 'buttons', 'readout', 'notice', 'legend'];
function overlays(browser) {
  return browser.evaluate(`(() => {
    const view = document.getElementById('canvas').getBoundingClientRect();
    return ${JSON.stringify(kOverlays)}.map((id) => document.getElementById(id).getBoundingClientRect())
      .filter((r) => r.width > 0 && r.height > 0)
      .map((r) => ({ left: r.left - view.left - ${kMaskMargin}, top: r.top - view.top - ${kMaskMargin},
        right: r.right - view.left + ${kMaskMargin}, bottom: r.bottom - view.top + ${kMaskMargin} }));
  })()`);
}

// Whether an overlay covers the pixel at (x, y).
const covered = (masks, x, y) =>
  masks.some((m) => x + 0.5 >= m.left && x + 0.5 < m.right && y + 0.5 >= m.top && y + 0.5 < m.bottom);

// How far two pictures of the view are apart: the mean difference per
// channel over the pixels no overlay covers.
function distance(a, b) {
  if (a.width !== b.width || a.height !== b.height)
    throw new Error(`pictures of ${a.width} x ${a.height} and ${b.width} x ${b.height} pixels compared`);
  const masks = a.masks || b.masks || [];
  let sum = 0, count = 0;
  for (let y = 0; y < a.height; ++y)
    for (let x = 0; x < a.width; ++x) {
      if (covered(masks, x, y)) continue;
      const p = (y * a.width + x) * 3;
      for (let k = 0; k < 3; ++k) sum += Math.abs(a.rgb[p + k] - b.rgb[p + k]);
      count += 3;
    }
  return sum / count;
}

// A view shows a joint when it is near that joint's picture and clearly
// nearer it than any other joint's.
function showsJoint(shot, joint, references, label) {
  const distances = Object.fromEntries(kJoints.map((j) => [j, distance(shot, references[j])]));
  const others = kJoints.filter((j) => j !== joint).map((j) => distances[j]);
  const text = kJoints.map((j) => `${j} ${distances[j].toFixed(2)}`).join(', ');
  check(distances[joint] < 2 && distances[joint] * 5 < Math.min(...others),
    `${label}: the view shows ${joint}'s weights (distance to each joint's picture: ${text})`);
}

// The centre of the hover marker's white dot in a view (no mesh pixel is
// pure white: the lit colours stay below it); null when there is none.
function markerCentre(shot) {
  let x = 0, y = 0, n = 0;
  for (let p = 0; p < shot.width * shot.height; ++p)
    if (shot.rgb[p * 3] === 255 && shot.rgb[p * 3 + 1] === 255 && shot.rgb[p * 3 + 2] === 255) {
      x += p % shot.width + 0.5;
      y += Math.floor(p / shot.width) + 0.5;
      n += 1;
    }
  return n ? { x: x / n, y: y / n } : null;
}

// "INDEX R G B A" lines of the colors command: a joint's weight per vertex.
function weightsFromColours(text) {
  const weights = new Map();
  for (const line of text.split('\n')) {
    const [index, r, g, b] = line.trim().split(/\s+/).map(Number);
    if (!Number.isInteger(index) || line.trim() === '') continue;
    weights.set(index, b === 0 ? 1 - g : r - 1);
  }
  return weights;
}

// The skin of a scene file: for each vertex, its joints' names and weights.
function skinOf(scene) {
  const cluster = scene.nodes.find((n) => n.type === 'skinCluster');
  const names = cluster.influences.map((i) => scene.nodes[i].name);
  const skin = new Map();
  for (const [vertex, influence, weight] of cluster.weights) {
    if (!skin.has(vertex)) skin.set(vertex, []);
    skin.get(vertex).push({ joint: names[influence], weight });
  }
  return skin;
}

// A scene file's picture with each vertex of its mesh coloured by
// colourOf(vertex) ([r, g, b] bytes), drawn by the host.
function pictureColoured(scene, colourOf, name) {
  const coloured = structuredClone(scene);
  const mesh = coloured.nodes.find((n) => n.type === 'mesh');
  mesh.colors = mesh.points.map((_, vertex) => [vertex, ...colourOf(vertex).map((v) => v / 255), 1]);
  fs.writeFileSync(path.join(work, `${name}.json`), JSON.stringify(coloured));
  run([`${name}.json`, '--png', `${name}.png`]);
  return readPng(fs.readFileSync(path.join(work, `${name}.png`)));
}

// The earlier version of a scene's skin for the changes view, and what
// changed: on the vertices where the elbow weighs 0.9 or more and the
// shoulder nothing (moved), the shoulder held 0.25 of the elbow's weight;
// on the first 20 where the wrist weighs 0.5 or more (movedBack), the
// elbow held 0.125 of the wrist's; on one more vertex (nearlySame) the
// elbow weighed 0.0005 more, less than compare's tolerance.
function earlierVersion(scene, skin) {
  const earlier = structuredClone(scene);
  const cluster = earlier.nodes.find((n) => n.type === 'skinCluster');
  const names = cluster.influences.map((i) => earlier.nodes[i].name);
  const weightOf = (vertex, joint) => (skin.get(vertex) || []).find((j) => j.joint === joint)?.weight || 0;
  const vertices = [...skin.keys()].sort((a, b) => a - b);
  const moved = new Set(vertices.filter((v) => weightOf(v, 'elbow') >= 0.9 && weightOf(v, 'shoulder') === 0));
  const movedBack = new Set(vertices.filter((v) => weightOf(v, 'wrist') >= 0.5).slice(0, 20));
  const nearlySame = vertices.find((v) => !moved.has(v) && !movedBack.has(v) && weightOf(v, 'elbow') > 0.3 &&
    weightOf(v, 'elbow') < 0.7);
  const shift = (vertex, joint) => moved.has(vertex) ? { elbow: -0.25, shoulder: 0.25 }[joint] || 0
    : movedBack.has(vertex) ? { elbow: 0.125, wrist: -0.125 }[joint] || 0
      : vertex === nearlySame && joint === 'elbow' ? 0.0005 : 0;
  cluster.weights = [];
  for (const vertex of vertices)
    names.forEach((joint, influence) => {
      const weight = weightOf(vertex, joint) + shift(vertex, joint);
      if (weight !== 0) cluster.weights.push([vertex, influence, weight]);
    });
  return { earlier, moved, movedBack, nearlySame, weightOf, earlierWeightOf: (v, joint) => weightOf(v, joint) + shift(v, joint) };
}

// The changes view's ramp as its legend and docs/review-page.md state it:
// grey for no change beyond compare's tolerance, to blue at the largest
// change lost and red at the largest gained.
function changeColour(change, largest) {
  if (Math.abs(change) <= 0.001) return [kGrey, kGrey, kGrey];
  const share = Math.min(1, Math.abs(change) / largest), toward = change > 0 ? [255, 0, 0] : [0, 0, 255];
  return toward.map((c) => Math.round(kGrey + share * (c - kGrey)));
}

// The middle of the first 5 x 5 block of pixels, no overlay over it, of
// which every pixel passes test(r, g, b): a place whose colour is that of
// every corner of the triangles there. Null when there is none.
function placeWhere(shot, test) {
  const passes = (x, y) => {
    const p = (y * shot.width + x) * 3;
    return !covered(shot.masks || [], x, y) && test(shot.rgb[p], shot.rgb[p + 1], shot.rgb[p + 2]);
  };
  for (let y = 2; y < shot.height - 2; ++y)
    for (let x = 2; x < shot.width - 2; ++x) {
      let all = true;
      for (let dy = -2; dy <= 2 && all; ++dy) for (let dx = -2; dx <= 2 && all; ++dx) all = passes(x + dx, y + dy);
      if (all) return { x, y };
    }
  return null;
}

// "rgb(r, g, b)" as [r, g, b].
const rgbOf = (text) => text.match(/\d+/g).slice(0, 3).map(Number);

// How many pixels of a view show colour lit: lit * colour for some light
// between the pictures' ambient and full, within a step of rounding.
function pixelsShowing(shot, colour) {
  let n = 0;
  const c2 = colour[0] ** 2 + colour[1] ** 2 + colour[2] ** 2;
  for (let p = 0; p < shot.width * shot.height; ++p) {
    const px = [shot.rgb[p * 3], shot.rgb[p * 3 + 1], shot.rgb[p * 3 + 2]];
    const lit = (px[0] * colour[0] + px[1] * colour[1] + px[2] * colour[2]) / c2;
    if (lit >= 0.25 && lit <= 1.05 && px.every((v, k) => Math.abs(v - Math.min(255, lit * colour[k])) <= 3)) n += 1;
  }
  return n;
}

// The box of the pixels that show the ramp's red to yellow (red well above
// blue; neither the grey nor the background), the overlays left out:
// { left, top, width, height }.
function rampBox(shot) {
  let left = Infinity, top = Infinity, right = -Infinity, bottom = -Infinity;
  const masks = shot.masks || [];
  for (let y = 0; y < shot.height; ++y)
    for (let x = 0; x < shot.width; ++x) {
      if (covered(masks, x, y)) continue;
      const p = (y * shot.width + x) * 3;
      if (shot.rgb[p] > 60 && shot.rgb[p + 2] < 0.25 * shot.rgb[p]) {
        left = Math.min(left, x), right = Math.max(right, x + 1);
        top = Math.min(top, y), bottom = Math.max(bottom, y + 1);
      }
    }
  return { left, top, width: right - left, height: bottom - top };
}

async function main() {
  const chromium = findChromium();
  if (!chromium) {
    if (process.env.SKINTINT_SKIP_BROWSER_TESTS === '1') {
      console.log('SKIPPED: Chromium is not installed (SKINTINT_SKIP_BROWSER_TESTS=1); scripts/install-deps installs it');
      return 77;
    }
    console.error('Chromium is not installed: scripts/install-deps installs it ' +
      '(set SKINTINT_SKIP_BROWSER_TESTS=1 to skip the browser tests instead)');
    return 1;
  }
  fs.mkdirSync(scratch, { recursive: true });
  work = fs.mkdtempSync(path.join(scratch, 'review-page-'));

  // The sample limb as a scene file, its colours (the elbow's) kept in
  // one copy and dropped from the other, on which skinTint then draws
  // each joint's picture.
  run(['-o', 'sample.json']);
  const scene = JSON.parse(fs.readFileSync(path.join(work, 'sample.json'), 'utf8'));
  for (const node of scene.nodes) delete node.colors;
  fs.writeFileSync(path.join(work, 'plain.json'), JSON.stringify(scene));
  const references = {}, weights = {};
  for (const joint of kJoints) {
    const colours = run(['plain.json', '-c', 'select limb', '-c', `skinTint skinCluster1 ${joint}`, '-c', 'colors limb',
      '--png', `${joint}.png`]);
    references[joint] = readPng(fs.readFileSync(path.join(work, `${joint}.png`)));
    weights[joint] = weightsFromColours(colours);
  }
  run(['sample.json', '-o', 'review.html']);
  const skin = skinOf(scene);

  // Every joint at once as the host would draw it: each vertex the blend
  // of its joints' colours by weight, once the page has said each joint's
  // colour (allJointsPicture).
  const allJointsPicture = (colours) => pictureColoured(scene, (vertex) => {
    const joints = skin.get(vertex);
    if (!joints) return [kGrey, kGrey, kGrey];
    const total = joints.reduce((sum, j) => sum + Math.abs(j.weight), 0);
    return [0, 1, 2].map((k) => Math.round(joints.reduce((sum, j) => sum + Math.abs(j.weight) * colours[j.joint][k], 0) / total));
  }, 'all-joints');

  // The limb with its elbow and wrist renamed as face joints, the lip
  // first: its path holds the jaw's name.
  const face = structuredClone(scene);
  const faceCluster = face.nodes.find((n) => n.type === 'skinCluster');
  face.nodes[faceCluster.influences[1]].name = 'B_Jaw';
  face.nodes[faceCluster.influences[2]].name = 'B_LowerLip';
  const order = [2, 0, 1];  // new influence k is old order[k]
  faceCluster.influences = order.map((k) => faceCluster.influences[k]);
  faceCluster.weights = faceCluster.weights.map(([v, i, w]) => [v, order.indexOf(i), w]);
  fs.writeFileSync(path.join(work, 'face.json'), JSON.stringify(face));
  run(['face.json', '-o', 'face.html']);

  // The same limb standing along z, in a scene whose up is z: its pictures
  // show it upright at two sizes, and the same scene told nothing of its up
  // direction shows it lying along the view.
  const standing = structuredClone(scene);
  standing.nodes.find((n) => n.name === 'limb').matrix = [0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1];  // x to z
  fs.writeFileSync(path.join(work, 'lying.json'), JSON.stringify(standing));
  standing.up = [0, 0, 1];
  fs.writeFileSync(path.join(work, 'standing.json'), JSON.stringify(standing));
  const elbowOn = (file, picture, size = []) => {
    run([file, '-c', 'select limb', '-c', 'skinTint skinCluster1 elbow', '-c', `render ${picture} ${size.join(' ')}`]);
    return readPng(fs.readFileSync(path.join(work, picture)));
  };
  const standingElbow = elbowOn('standing.json', 'standing-elbow.png');
  const standingElbowSmall = elbowOn('standing.json', 'standing-elbow-small.png', [kSmallView.width, kSmallView.height]);
  const lyingElbow = elbowOn('lying.json', 'lying-elbow.png');
  const lyingElbowSmall = elbowOn('lying.json', 'lying-elbow-small.png', [kSmallView.width, kSmallView.height]);
  run(['standing.json', '-o', 'standing.html']);

  // The limb against an earlier version of it: compare fails, having found
  // changes, and the session, going on after it (-i), saves the page.
  const versions = earlierVersion(scene, skin);
  fs.writeFileSync(path.join(work, 'earlier.json'), JSON.stringify(versions.earlier));
  run(['sample.json', '-i', '-o', 'changes.html'], { input: 'compare earlier.json\n', status: 1 });
  const elbowChange = (v) => versions.weightOf(v, 'elbow') - versions.earlierWeightOf(v, 'elbow');
  const largestElbowChange = Math.max(...[...skin.keys()].map((v) => Math.abs(elbowChange(v))));
  const elbowChangePicture = pictureColoured(scene, (v) => changeColour(elbowChange(v), largestElbowChange), 'elbow-change');
  const pageFile = path.join(work, 'review.html');
  const html = fs.readFileSync(pageFile, 'utf8');
  check(!/https?:/i.test(html), 'the page names no http or https address');
  console.log(`page: ${fs.statSync(pageFile).size} bytes`);

  const browser = await Chromium.launch(chromium, { width: kPanelWidth + kView.width, height: kView.height });
  const requests = [], problems = [];
  browser.on((method, params) => {
    if (method === 'Network.requestWillBeSent') requests.push(params.request.url);
    if (method === 'Runtime.exceptionThrown') problems.push(params.exceptionDetails.exception?.description || params.exceptionDetails.text);
    if (method === 'Log.entryAdded' && params.entry.level === 'error') problems.push(params.entry.text);
    if (method === 'Runtime.consoleAPICalled' && params.type === 'error') problems.push(params.args.map((a) => a.value).join(' '));
  });
  try {
    for (const domain of ['Network', 'Runtime', 'Log', 'Page']) await browser.call(`${domain}.enable`);
    const shown = () => browser.evaluate('document.body.dataset.shown');
    const view = async (name, clip = kView) => {
      await browser.settle();
      const png = await browser.screenshot(clip);
      fs.writeFileSync(path.join(work, `view-${name}.png`), png);
      return { ...readPng(png), masks: await overlays(browser) };
    };

    // The address picks the elbow.
    const url = pathToFileURL(pageFile).href + '#cluster=skinCluster1&joint=elbow';
    await browser.call('Page.navigate', { url });
    await browser.waitFor("['ready', 'error'].includes(document.body.dataset.state)", 20000, 'the page to draw');
    const state = await browser.evaluate('document.body.dataset.state');
    check(state === 'ready', `the page draws (${state === 'ready' ? 'ready' : await browser.evaluate("document.getElementById('message').textContent")})`);
    console.log(`open time: ${await browser.evaluate('document.body.dataset.loadMs')} ms from navigation to the first frame`);
    check(await shown() === 'skinCluster1/elbow', 'the address selects skinCluster1 elbow');
    showsJoint(await view('elbow'), 'elbow', references, 'opened at elbow');

    // The down key steps to the next joint.
    await browser.key('ArrowDown', 'ArrowDown', 40);
    await browser.waitFor("document.body.dataset.shown === 'skinCluster1/wrist'", 5000, 'the down key to show wrist');
    showsJoint(await view('wrist'), 'wrist', references, 'after the down key');

    // A click on an entry shows that joint.
    const box = await browser.evaluate(`(() => {
      const item = [...document.querySelectorAll('#entries li.entry')].find((li) => li.textContent === 'shoulder');
      const r = item.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    })()`);
    await browser.click(box.x, box.y);
    await browser.waitFor("document.body.dataset.shown === 'skinCluster1/shoulder'", 5000, 'the click to show shoulder');
    const shoulderView = await view('shoulder');
    showsJoint(shoulderView, 'shoulder', references, 'after a click on shoulder');

    // The mouse over the model names the vertex under it and its weight,
    // which must be the weight skinTint's colour for that vertex tells.
    await browser.move(kView.x + 250, kView.y + 235);
    await browser.waitFor("document.getElementById('readout').textContent !== ''", 5000, 'the readout');
    const readout = await browser.evaluate("document.getElementById('readout').textContent");
    // The picked vertex is a corner of the triangle under the pointer: the
    // marker the view draws on it lies within a triangle's size of it.
    const marker = markerCentre(await view('hover'));
    const off = marker ? Math.hypot(marker.x - 250, marker.y - 235) : Infinity;
    check(off < 12, `the marker of the vertex under the pointer is near it (${marker ? off.toFixed(1) + ' pixels away' : 'none drawn'})`);
    const match = /vertex (\d+) \u00b7 shoulder (-?\d+\.\d+|no weight)/.exec(readout);
    check(match !== null, `hovering shows a vertex and its weight (${readout})`);
    if (match) {
      const vertex = Number(match[1]);
      const expected = weights.shoulder.get(vertex);
      const ok = match[2] === 'no weight' ? expected === undefined
        : expected !== undefined && Math.abs(Number(match[2]) - expected) <= 0.0006;
      check(ok, `vertex ${vertex}: the page says ${match[2]}, skinTint's colour says ${expected ?? 'no weight'}`);
    }

    // The filter box narrows the list; the up and down keys keep to what it shows.
    await browser.evaluate("document.getElementById('filter').focus()");
    await browser.call('Input.insertText', { text: 'wri' });
    const listed = await browser.evaluate(
      "[...document.querySelectorAll('#entries li.entry')].filter((li) => !li.hidden).map((li) => li.textContent)");
    check(JSON.stringify(listed) === '["wrist"]', `the filter "wri" leaves wrist alone (${listed.join(', ')})`);
    await browser.key('ArrowDown', 'ArrowDown', 40);
    await browser.waitFor("document.body.dataset.shown === 'skinCluster1/wrist'", 5000, 'the down key to step to wrist');
    for (let i = 0; i < 3; ++i) await browser.key('Backspace', 'Backspace', 8);
    await browser.key('ArrowUp', 'ArrowUp', 38);
    await browser.waitFor("document.body.dataset.shown === 'skinCluster1/elbow'", 5000,
      'the up key, the filter emptied, to step back to elbow');

    // The scene was saved with the elbow's colours.
    const saved = await browser.evaluate(`(() => {
      const r = document.querySelector('#entries li.saved').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    })()`);
    await browser.click(saved.x, saved.y);
    await browser.waitFor("document.body.dataset.shown === 'saved'", 5000, 'the click to show the saved colours');
    showsJoint(await view('saved'), 'elbow', references, 'as saved');

    // Every joint at once, each in the colour its list entry's swatch shows.
    await browser.evaluate("document.querySelector('#entries li.joints').click()");
    await browser.waitFor("document.body.dataset.shown === 'joints'", 5000, 'every joint to be shown');
    const swatches = await browser.evaluate(`[...document.querySelectorAll('#entries li.entry')]
      .filter((li) => li.querySelector('.swatch'))
      .map((li) => [li.textContent, getComputedStyle(li.querySelector('.swatch')).backgroundColor])`);
    const colours = Object.fromEntries(swatches.map(([joint, colour]) => [joint, rgbOf(colour)]));
    check(kJoints.every((j) => colours[j]) && new Set(kJoints.map((j) => String(colours[j]))).size === kJoints.length,
      `each joint has a colour of its own (${kJoints.map((j) => `${j} ${colours[j]}`).join(', ')})`);
    const allJoints = await view('all-joints');
    const blended = distance(allJoints, allJointsPicture(colours));
    check(blended < 2, `every joint at once: the view is the blend of the joints' colours by weight (distance ${blended.toFixed(2)})`);
    // The shoulder and the wrist alone weigh the limb's two ends: their
    // pixels are their joints' colours, lit.
    for (const joint of ['shoulder', 'wrist']) {
      const n = pixelsShowing(allJoints, colours[joint]);
      check(n > 2000, `every joint at once: ${n} pixels show ${joint}'s own colour, where ${joint} alone weighs`);
    }
    await browser.move(kView.x + 250, kView.y + 235);
    await browser.waitFor("/vertex \\d+ \u00b7 /.test(document.getElementById('readout').textContent)", 5000,
      'the readout of every joint');
    const jointsReadout = await browser.evaluate("document.getElementById('readout').textContent");
    const named = /vertex (\d+) \u00b7 (.*)$/.exec(jointsReadout);
    if (!named) check(false, `hovering every joint at once names a vertex (${jointsReadout})`);
    else {
      const vertex = Number(named[1]);
      const said = named[2].split(', ').map((part) => /^(.*) (-?\d+\.\d+)$/.exec(part)).map((m) => m && { joint: m[1], weight: Number(m[2]) });
      const stored = [...(skin.get(vertex) || [])].sort((a, b) => Math.abs(b.weight) - Math.abs(a.weight));
      const same = said.length === stored.length && said.every((w, k) => w && w.joint === stored[k].joint &&
        Math.abs(w.weight - stored[k].weight) <= 0.0006);
      check(same, `hovering every joint at once names vertex ${vertex}'s joints and weights, largest first ` +
        `(the page: ${named[2]}; the skin: ${stored.map((w) => `${w.joint} ${w.weight}`).join(', ')})`);
    }

    // J frames where the shown joint weighs, F the model again.
    await browser.move(kView.x + kView.width + 10, kView.y + 10);  // off the view: no marker
    await browser.evaluate("document.activeElement.blur(); location.hash = 'cluster=skinCluster1&joint=wrist'");
    await browser.waitFor("document.body.dataset.shown === 'skinCluster1/wrist'", 5000, 'the address to show wrist');
    const before = rampBox(await view('wrist-in-model'));
    await browser.key('j', 'KeyJ', 74);
    const framedJoint = await view('wrist-framed');
    const after = rampBox(framedJoint);
    // The frame of an 800 x 600 picture (16 pixels in from its edges and
    // its legend, 68 high) and the 92% of it that framed points fill.
    const frameRect = { left: 16, top: 16, width: 768, height: 484 };
    const fills = (box) => Math.max(box.width / (0.92 * frameRect.width), box.height / (0.92 * frameRect.height));
    check(fills(after) > 0.85 && fills(after) < 1.1 && fills(before) < 0.7,
      `J frames the wrist's weights: they fill ${(100 * fills(after)).toFixed(0)}% of the frame, ` +
      `${(100 * fills(before)).toFixed(0)}% before`);
    const middle = { x: after.left + after.width / 2, y: after.top + after.height / 2 };
    check(Math.abs(middle.x - (frameRect.left + frameRect.width / 2)) < 40 &&
      Math.abs(middle.y - (frameRect.top + frameRect.height / 2)) < 40,
      `J centres the wrist's weights in the frame (at ${middle.x.toFixed(0)}, ${middle.y.toFixed(0)})`);
    await browser.key('f', 'KeyF', 70);
    showsJoint(await view('wrist-model-again'), 'wrist', references, 'after J and F');

    // An address that names a joint the page does not have says so.
    await browser.call('Page.navigate', { url: pathToFileURL(path.join(work, 'face.html')).href + '#cluster=skinCluster1&joint=knee' });
    await browser.waitFor("document.body.dataset.state === 'ready' && document.title.startsWith('face.html')", 20000,
      'the face page to draw');
    const notice = await browser.evaluate("document.getElementById('notice').textContent");
    check(/knee/.test(notice) && /not in this page/.test(notice) && await shown() === 'skinCluster1/B_LowerLip',
      `an unknown joint in the address is named as not in the page (${notice}), and the page shows its first joint ` +
      `instead (${await shown()})`);

    // The filter ranks joints whose name matches before those whose path
    // does: from another joint, the down key goes to B_Jaw, not to
    // B_LowerLip above it in the cluster.
    await browser.evaluate("[...document.querySelectorAll('#entries li.entry')].find((li) => li.textContent === 'shoulder').click()");
    await browser.waitFor("document.body.dataset.shown === 'skinCluster1/shoulder'", 5000, 'shoulder to be shown');
    await browser.evaluate("document.getElementById('filter').focus()");
    await browser.call('Input.insertText', { text: 'B_Jaw' });
    const ranked = await browser.evaluate(
      "[...document.querySelectorAll('#entries li.entry')].filter((li) => !li.hidden).map((li) => li.textContent)");
    check(JSON.stringify(ranked) === '["B_Jaw","B_LowerLip"]', `the filter "B_Jaw" lists B_Jaw first (${ranked.join(', ')})`);
    await browser.key('ArrowDown', 'ArrowDown', 40);
    await browser.waitFor("document.body.dataset.shown !== 'skinCluster1/shoulder'", 5000, 'the down key to pick a joint');
    check(await shown() === 'skinCluster1/B_Jaw', `the down key picks the joint named B_Jaw (${await shown()})`);
    check(await browser.evaluate("document.getElementById('notice').textContent") === '', 'picking a joint clears the notice');

    // A scene whose up is z: the view stands the limb on it as the
    // pictures do, frames it again after a turn, and again when resized.
    await browser.call('Page.navigate', { url: pathToFileURL(path.join(work, 'standing.html')).href + '#joint=elbow' });
    await browser.waitFor("document.body.dataset.state === 'ready' && document.title.startsWith('standing.html')", 20000,
      'the standing limb\'s page to draw');
    const stands = (shot, label, picture, lyingPicture = lyingElbow) => {
      const near = distance(shot, picture), lying = distance(shot, lyingPicture);
      check(near < 2 && near * 5 < lying, `${label}: the view stands the limb on z as the picture does ` +
        `(distance ${near.toFixed(2)}; to the picture of it lying, y up: ${lying.toFixed(2)})`);
    };
    stands(await view('standing'), 'opened', standingElbow);
    // Mostly up and down, as a turn about the standing limb's axis hardly shows.
    await browser.drag({ x: kView.x + 400, y: kView.y + 300 }, { x: kView.x + 500, y: kView.y + 120 });
    const turned = distance(await view('standing-turned'), standingElbow);
    check(turned > 3, `a drag turns the view well away from the picture's (distance ${turned.toFixed(2)})`);
    const frameButton = await browser.evaluate(`(() => {
      const r = document.getElementById('frame').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    })()`);
    await browser.click(frameButton.x, frameButton.y);
    stands(await view('standing-framed'), 'after a turn and Frame', standingElbow);
    await browser.resize(kSmallView.x + kSmallView.width, kSmallView.height);
    await browser.waitFor(`document.getElementById('canvas').clientWidth === ${kSmallView.width}`, 5000, 'the smaller window');
    await browser.settle();  // the resize observed: the page frames again, then draws in the frame after
    stands(await view('standing-small', kSmallView), `resized to ${kSmallView.width} x ${kSmallView.height}`,
      standingElbowSmall, lyingElbowSmall);

    // The page saved after a compare opens at the most changed joint's
    // change and lists the changed joints, most changed first.
    await browser.resize(kView.x + kView.width, kView.height);
    await browser.call('Page.navigate', { url: pathToFileURL(path.join(work, 'changes.html')).href });
    await browser.waitFor("document.body.dataset.state === 'ready' && document.title.startsWith('changes.html')", 20000,
      'the page of changes to draw');
    check(await shown() === 'changes:skinCluster1/elbow', `the page of changes opens at the elbow's change (${await shown()})`);
    const changeList = await browser.evaluate(`[...document.querySelectorAll('#entries li')]
      .filter((li) => li.classList.contains('group') && li.textContent.endsWith(' \u00b7 changes'))
      .map((li) => { const items = []; for (let e = li.nextElementSibling; e && e.classList.contains('entry'); e = e.nextElementSibling) items.push(e.textContent); return items; })`);
    const n = (set) => `${set.size} vertices`;
    const listedChanges = [`elbow \u00b7 ${versions.moved.size + versions.movedBack.size} vertices`,
      `shoulder \u00b7 ${n(versions.moved)}`, `wrist \u00b7 ${n(versions.movedBack)}`];
    check(JSON.stringify(changeList) === JSON.stringify([listedChanges]),
      `the changes list the joints, most changed first (${JSON.stringify(changeList)})`);
    const legend = await browser.evaluate("[...document.querySelectorAll('#legend-labels span')].map((s) => s.textContent).join(' ') + ' | ' + document.getElementById('legend-caption').textContent");
    check(legend.startsWith('-0.25 0 +0.25 | ') && legend.includes('since earlier.json') && legend.includes('none beyond 0.001'),
      `the legend's ramp ends at the largest change, and says since what (${legend})`);
    const elbowChangeView = await view('elbow-change');
    const changeDistance = distance(elbowChangeView, elbowChangePicture);
    check(changeDistance < 2, `the elbow's change: the view is the host's picture of the changes' ramp (distance ${changeDistance.toFixed(2)})`);

    // A changed vertex is red and says what it was and is; an unchanged one
    // grey.
    const hoverAt = async (place) => {
      await browser.move(kView.x + place.x, kView.y + place.y);
      await browser.waitFor("/vertex \\d+ \u00b7 elbow /.test(document.getElementById('readout').textContent)", 5000,
        'the readout of the elbow\'s change');
      const text = await browser.evaluate("document.getElementById('readout').textContent");
      await browser.move(kView.x + kView.width + 10, kView.y + 10);
      return text;
    };
    const red = placeWhere(elbowChangeView, (r, g, b) => r > 60 && g < 4 && b < 4);
    const grey = placeWhere(elbowChangeView, (r, g, b) => r > 40 && Math.abs(r - g) <= 1 && Math.abs(g - b) <= 1);
    check(red !== null && grey !== null, `the elbow's change shows red and grey (red at ${JSON.stringify(red)}, grey at ${JSON.stringify(grey)})`);
    if (red) {
      const said = await hoverAt(red);
      const m = /vertex (\d+) \u00b7 elbow before (\d+\.\d+), after (\d+\.\d+), change \+0\.250$/.exec(said);
      const vertex = m ? Number(m[1]) : -1;
      check(m && versions.moved.has(vertex) && Math.abs(Number(m[2]) - versions.earlierWeightOf(vertex, 'elbow')) <= 0.0005 &&
        Math.abs(Number(m[3]) - versions.weightOf(vertex, 'elbow')) <= 0.0005,
        `a red pixel is a vertex whose elbow gained 0.25, with its weight before and after (${said})`);
    }
    if (grey) {
      const said = await hoverAt(grey);
      const m = /vertex (\d+) \u00b7 elbow (\d+\.\d+|no weight), no change beyond 0\.001$/.exec(said);
      const vertex = m ? Number(m[1]) : -1;
      check(m && !versions.moved.has(vertex) && !versions.movedBack.has(vertex),
        `a grey pixel is a vertex whose elbow did not change (${said})`);
    }

    // The shoulder lost what the elbow gained: blue, at the address that names it.
    await browser.evaluate("location.hash = 'view=changes&cluster=skinCluster1&joint=shoulder'");
    await browser.waitFor("document.body.dataset.shown === 'changes:skinCluster1/shoulder'", 5000, 'the shoulder\'s change');
    const blue = pixelsShowing(await view('shoulder-change'), [0, 0, 255]);
    check(blue > 1000, `the shoulder's change: ${blue} pixels show the ramp's blue, where it lost weight`);
    check(await browser.evaluate("document.getElementById('compared').textContent") ===
      'Compared with earlier.json: 3 joints changed beyond 0.001 in 1 skin cluster compared',
      'the page says what it was compared with');

    check(problems.length === 0, `no error in the page${problems.length ? ': ' + problems.join('; ') : ''}`);
    const outside = requests.filter((u) => !u.startsWith('file:'));
    check(requests.length > 0 && outside.length === 0,
      `every request stays on file:// (${requests.length} made${outside.length ? ', outside: ' + outside.join(' ') : ''})`);
  } finally {
    await browser.close();
  }
  if (failures === 0) {
    fs.rmSync(work, { recursive: true, force: true });
    return 0;
  }
  console.log(`its folder is kept: ${work}`);
  return 1;
}

main().then((code) => process.exit(code), (error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
