'use strict';
// The review page's viewer: reads the data the host embedded, draws the
// meshes with WebGL 2 and colours them with what the list's entry picked
// shows: the colours as saved, one joint's weights on the command's ramp,
// every joint at once, each in its own colour, or, after a comparison with
// an earlier version, one joint's change since. The camera, the light
// and the room the pictures' legend takes come from the data, so that the
// first view matches a picture of the canvas's size.
// Names come in as JSON and go out through textContent only.
(() => {
  const byId = (id) => document.getElementById(id);

  function fail(text) {
    document.body.dataset.state = 'error';
    byId('message').textContent = text;
  }

  const plural = (n, one, many) => n.toLocaleString('en') + ' ' + (n === 1 ? one : many);

  // ---- The data -------------------------------------------------------

  function decodeBase64(text) {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text.trim());
    const binary = atob(text.trim());
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // A section [offset, length] of the data as a typed array of Type.
  function section(bytes, place, Type, what) {
    const [offset, length] = place;
    if (offset + length > bytes.length || offset % Type.BYTES_PER_ELEMENT || length % Type.BYTES_PER_ELEMENT)
      throw new Error(what + ' lie outside the data');
    return new Type(bytes.buffer, offset, length / Type.BYTES_PER_ELEMENT);
  }

  // The LEB128 numbers of a section (7 bits a byte, low first), in order.
  class Varints {
    constructor(bytes, place, what) {
      section(bytes, place, Uint8Array, what);
      this.bytes = bytes;
      this.at = place[0];
      this.end = place[0] + place[1];
      this.what = what;
    }

    get done() {
      return this.at >= this.end;
    }

    next() {
      const bytes = this.bytes, end = this.end;
      let at = this.at;
      if (at >= end) throw new Error(this.what + ' end early');
      let byte = bytes[at++], value = byte & 127;
      for (let scale = 128; byte & 128; scale *= 128) {
        if (at >= end) throw new Error(this.what + ' end early');
        byte = bytes[at++];
        value += (byte & 127) * scale;
      }
      this.at = at;
      return value;
    }
  }

  // The faces as triangles, each a fan from its first corner as the
  // pictures draw it. Faces come as runs (how many, corners each), corners
  // as zigzagged steps from the corner before.
  function decodeTriangles(bytes, m) {
    const what = 'the faces of ' + m.name;
    const triangles = new Uint32Array(m.triangleCount * 3);
    const runs = new Varints(bytes, m.faceRuns, what), steps = new Varints(bytes, m.corners, what);
    let corner = 0, t = 0, faces = 0;
    const nextCorner = () => {
      const zigzag = steps.next();
      corner += zigzag % 2 ? -(zigzag + 1) / 2 : zigzag / 2;
      if (!(corner >= 0 && corner < m.vertexCount)) throw new Error(what + ' name a vertex past the mesh');
      return corner;
    };
    while (!runs.done) {
      const count = runs.next(), size = runs.next();
      faces += count;
      if (faces > m.faceCount || (size > 2 && t + count * (size - 2) * 3 > triangles.length))
        throw new Error(what + ' are more than the page says');
      for (let f = 0; f < count; ++f) {
        if (size < 3) {
          for (let k = 0; k < size; ++k) nextCorner();
          continue;
        }
        const first = nextCorner();
        let last = nextCorner();
        for (let k = 2; k < size; ++k) {
          const c = nextCorner();
          triangles[t++] = first;
          triangles[t++] = last;
          triangles[t++] = c;
          last = c;
        }
      }
    }
    if (faces !== m.faceCount || t !== triangles.length || !steps.done) throw new Error(what + ' end early');
    return triangles;
  }

  // count rising vertices, from runs (how many skipped since the last
  // run, how many in this one).
  function decodeRuns(bytes, place, count, vertexCount, what) {
    const vertices = new Uint32Array(count);
    const runs = new Varints(bytes, place, what);
    let next = 0, k = 0;
    while (!runs.done) {
      next += runs.next();
      const taken = runs.next();
      if (taken < 1 || k + taken > count || next + taken > vertexCount) throw new Error(what + ' name a vertex past the mesh');
      for (let i = 0; i < taken; ++i) vertices[k++] = next++;
    }
    if (k !== count) throw new Error(what + ' end early');
    return vertices;
  }

  // Where vertex is in sorted, or -1.
  function indexIn(sorted, vertex) {
    let low = 0, high = sorted.length - 1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      if (sorted[middle] < vertex) low = middle + 1;
      else if (sorted[middle] > vertex) high = middle - 1;
      else return middle;
    }
    return -1;
  }

  // Area-weighted vertex normals, as the host's pictures have them.
  function vertexNormals(points, triangles) {
    const normals = new Float32Array(points.length);
    for (let t = 0; t < triangles.length; t += 3) {
      const a = triangles[t] * 3, b = triangles[t + 1] * 3, c = triangles[t + 2] * 3;
      const ux = points[b] - points[a], uy = points[b + 1] - points[a + 1], uz = points[b + 2] - points[a + 2];
      const vx = points[c] - points[a], vy = points[c + 1] - points[a + 1], vz = points[c + 2] - points[a + 2];
      const nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      normals[a] += nx, normals[a + 1] += ny, normals[a + 2] += nz;
      normals[b] += nx, normals[b + 1] += ny, normals[b + 2] += nz;
      normals[c] += nx, normals[c + 1] += ny, normals[c + 2] += nz;
    }
    for (let k = 0; k < normals.length; k += 3) {
      const x = normals[k], y = normals[k + 1], z = normals[k + 2];
      // Squared in double precision: no float32 sum overflows there.
      const length = Math.sqrt(x * x + y * y + z * z);
      if (length > 0 && isFinite(length)) {
        normals[k] = x / length, normals[k + 1] = y / length, normals[k + 2] = z / length;
      } else {
        normals[k] = 0, normals[k + 1] = 0, normals[k + 2] = 1;
      }
    }
    return normals;
  }

  function readMesh(bytes, m) {
    const points = section(bytes, m.points, Float32Array, 'the points of ' + m.name);
    if (points.length !== m.vertexCount * 3) throw new Error('the points of ' + m.name + ' are not ' + m.vertexCount);
    const triangles = decodeTriangles(bytes, m);
    let saved = null;
    if (m.colours) {
      const what = 'the colours of ' + m.name;
      saved = { vertices: decodeRuns(bytes, m.colours.runs, m.colours.count, m.vertexCount, what),
        rgb: section(bytes, m.colours.rgb, Uint8Array, what) };
      if (saved.rgb.length !== m.colours.count * 3) throw new Error(what + ' are not ' + m.colours.count);
    }
    return { name: m.name, vertexCount: m.vertexCount, points, triangles, normals: vertexNormals(points, triangles),
      saved, colours: new Uint8Array(m.vertexCount * 4), clusters: [] };
  }

  // A joint's weights, decoded the first time they are asked for: its
  // vertices, rising, and their weights in steps of 1/weightSteps (never 0).
  function jointWeights(page, joint) {
    if (!joint.weights) {
      const what = 'the weights of ' + joint.name;
      const vertices = decodeRuns(page.bytes, joint.runs, joint.count, joint.cluster.mesh.vertexCount, what);
      const codes = section(page.bytes, joint.values, Int16Array, what);
      if (codes.length !== joint.count) throw new Error(what + ' are not ' + joint.count);
      joint.weights = { vertices, codes };
    }
    return joint.weights;
  }

  // A joint's changes since the earlier version, decoded the first time
  // they are asked for: the vertices, rising, and the weight before and
  // after at each.
  function changeWeights(page, change) {
    if (!change.weights) {
      const what = 'the changes of ' + change.name;
      const vertices = decodeRuns(page.bytes, change.runs, change.count, change.cluster.mesh.vertexCount, what);
      const before = section(page.bytes, change.before, Float32Array, what);
      const after = section(page.bytes, change.after, Float32Array, what);
      if (before.length !== change.count || after.length !== change.count) throw new Error(what + ' are not ' + change.count);
      change.weights = { vertices, before, after };
    }
    return change.weights;
  }

  // What the comparison found in a cluster, its joints' changes tied to
  // the cluster's joints; null when it did not compare the cluster.
  function readChanges(c, cluster) {
    if (!c.changes) return null;
    const joints = c.changes.joints.map((j) => {
      const joint = j.influence >= 0 ? cluster.joints[j.influence] : null;
      if (j.influence >= 0 && !joint) throw new Error('the changes of ' + j.name + ' name a joint ' + cluster.name + ' does not have');
      return { ...j, cluster, joint, weights: null };
    });
    return { ...c.changes, joints };
  }

  // The bounds of points (x, y, z after one another).
  function measureBounds(points) {
    let lowX = Infinity, lowY = Infinity, lowZ = Infinity, highX = -Infinity, highY = -Infinity, highZ = -Infinity;
    for (let k = 0; k < points.length; k += 3) {
      const x = points[k], y = points[k + 1], z = points[k + 2];
      if (x < lowX) lowX = x;
      if (x > highX) highX = x;
      if (y < lowY) lowY = y;
      if (y > highY) highY = y;
      if (z < lowZ) lowZ = z;
      if (z > highZ) highZ = z;
    }
    if (!(lowX <= highX)) return { centre: [0, 0, 0], extent: 1 };
    return { centre: [lowX * 0.5 + highX * 0.5, lowY * 0.5 + highY * 0.5, lowZ * 0.5 + highZ * 0.5],
      extent: Math.hypot(highX - lowX, highY - lowY, highZ - lowZ) };
  }

  // The points with finite coordinates (the only ones the host's pictures
  // frame) of the meshes, or of one mesh's vertices where given, one after
  // another.
  function finitePoints(parts) {
    let count = 0;
    for (const { mesh, vertices } of parts) count += vertices ? vertices.length : mesh.vertexCount;
    const out = new Float32Array(count * 3);
    let at = 0;
    const keep = (p, k) => {
      const x = p[k], y = p[k + 1], z = p[k + 2];
      if (!isFinite(x) || !isFinite(y) || !isFinite(z)) return;
      out[at++] = x;
      out[at++] = y;
      out[at++] = z;
    };
    for (const { mesh, vertices } of parts) {
      if (vertices) for (let i = 0; i < vertices.length; ++i) keep(mesh.points, vertices[i] * 3);
      else for (let k = 0; k < mesh.points.length; k += 3) keep(mesh.points, k);
    }
    return out.subarray(0, at);
  }

  const modelPoints = (page) => page.points;
  const jointPoints = (page, joint) =>
    finitePoints([{ mesh: joint.cluster.mesh, vertices: jointWeights(page, joint).vertices }]);
  const changedPoints = (page, change) =>
    finitePoints([{ mesh: change.cluster.mesh, vertices: changeWeights(page, change).vertices }]);

  // The up direction the manifest gives, as a unit vector; y up when it
  // gives none that can be one.
  function upDirection(up) {
    if (!Array.isArray(up) || up.length !== 3 || !up.every((v) => typeof v === 'number' && isFinite(v))) return [0, 1, 0];
    return normalised(up, [0, 1, 0]);
  }

  function readPage() {
    if (new Uint8Array(new Uint16Array([1]).buffer)[0] !== 1) throw new Error('this page needs a little-endian machine');
    const manifest = JSON.parse(byId('skintint-manifest').textContent);
    if (manifest.format !== 2) throw new Error('this page\u2019s data is of a format its viewer does not read');
    const bytes = decodeBase64(byId('skintint-data').textContent);
    const meshes = manifest.meshes.map((m) => readMesh(bytes, m));
    const clusters = manifest.clusters.map((c) => {
      const mesh = meshes[c.mesh];
      if (!mesh) throw new Error('skin cluster ' + c.name + ' deforms a mesh the page does not have');
      const cluster = { name: c.name, mesh, unavailable: c.unavailable, joints: [], notCompared: c.notCompared };
      cluster.joints = c.joints.map((j) => ({ ...j, cluster, weights: null }));
      cluster.changes = readChanges(c, cluster);
      mesh.clusters.push(cluster);
      return cluster;
    });
    // The earlier version as the user named it, and by its file's name alone
    // where room is short.
    const comparison = manifest.comparison &&
      { ...manifest.comparison, shortName: manifest.comparison.before.split(/[\\/]/).pop() };
    const page = { manifest, bytes, meshes, clusters, comparison, steps: manifest.weightSteps, view: manifest.view,
      up: upDirection(manifest.up), grey: channelByte(manifest.view.uncoloured) };
    page.points = finitePoints(meshes.map((mesh) => ({ mesh, vertices: null })));
    page.bounds = measureBounds(page.points);
    return page;
  }

  // ---- Colours --------------------------------------------------------

  // A display value in [0, 1] as a byte, rounded half up like the host.
  function channelByte(value) {
    return value <= 0 ? 0 : value >= 1 ? 255 : Math.floor(value * 255 + 0.5);
  }

  // The command's ramp for a weight code at out[at..at + 2]: red (1, 1 - w,
  // 0) above 0, blue (1 + w, 0, 1) below.
  function putRampColour(out, at, code, steps) {
    const w = code / steps;
    out[at] = code > 0 ? 255 : channelByte(1 + w);
    out[at + 1] = code > 0 ? channelByte(1 - w) : 0;
    out[at + 2] = code > 0 ? 0 : 255;
  }

  // The changes' ramp for a change at out[at..at + 2]: grey for none, to
  // blue at -end for weight lost and to red at end for weight gained (past
  // end as at it); black for a change that is not a number.
  function putChangeColour(out, at, change, end, grey) {
    if (Number.isNaN(change)) {
      out[at] = out[at + 1] = out[at + 2] = 0;
      return;
    }
    const share = Math.min(1, Math.abs(change) / end), toward = change > 0 ? [255, 0, 0] : [0, 0, 255];
    for (let k = 0; k < 3; ++k) out[at + k] = Math.round(grey + share * (toward[k] - grey));
  }

  // Each of the page's joints its own colour, neighbours in the rig far
  // apart: hues a golden angle apart (the first clear of the ramp's red),
  // at three lightnesses in turn.
  function jointColour(node) {
    const hue = (0.13 + node * 0.381966) % 1, lightness = [0.55, 0.38, 0.72][node % 3], saturation = 0.85;
    const chroma = (1 - Math.abs(2 * lightness - 1)) * saturation;
    const channel = (shift) => {
      const k = (shift + hue * 12) % 12;
      return Math.round(255 * (lightness - chroma / 2 * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
    };
    return [channel(0), channel(8), channel(4)];
  }

  function fillGrey(page) {
    for (const mesh of page.meshes) mesh.colours.fill(page.grey);
  }

  // A weight or a change as the readout says it: to 3 decimals, and a
  // size too small for them as such; signed puts a + before a positive one.
  function numberText(value, signed = false) {
    if (Number.isNaN(value)) return 'not a number';
    if (value === 0) return '0';
    const plus = signed && value > 0 ? '+' : '';
    if (Math.abs(value) === Infinity) return plus + String(value).toLowerCase();
    if (Math.abs(value) < 0.0005) return value > 0 ? '< ' + plus + '0.001' : '> -0.001';
    return plus + value.toFixed(3);
  }

  function weightText(code, steps) {
    if (code >= 32767) return '\u2265 8';
    if (code <= -32767) return '\u2264 -8';
    return numberText(code / steps);
  }

  // The weight code of a joint at a vertex, 0 for none.
  function codeAt(page, joint, vertex) {
    const { vertices, codes } = jointWeights(page, joint);
    const at = indexIn(vertices, vertex);
    return at < 0 ? 0 : codes[at];
  }

  // ---- The views --------------------------------------------------------
  //
  // What an entry of the list shows. Each view colours the meshes for an
  // entry, words the readout for the vertex under the mouse, names what
  // is shown and gives the address that opens the page at it.

  const kSavedView = {
    legend: 'ramp',
    colour(page) {
      fillGrey(page);
      for (const mesh of page.meshes) {
        if (!mesh.saved) continue;
        const { vertices, rgb } = mesh.saved, out = mesh.colours;
        for (let i = 0; i < vertices.length; ++i)
          for (let k = 0; k < 3; ++k) out[vertices[i] * 4 + k] = rgb[i * 3 + k];
      }
    },
    readout(page, entry, mesh, vertex) {
      const at = mesh.saved ? indexIn(mesh.saved.vertices, vertex) : -1;
      if (at < 0) return 'no colour';
      return 'colour ' + [0, 1, 2].map((k) => (mesh.saved.rgb[at * 3 + k] / 255).toFixed(3)).join(' ');
    },
    title: () => 'As saved',
    key: () => 'saved',
    address: () => [['saved', '']],
  };

  const kJointView = {
    legend: 'ramp',
    colour(page, entry) {
      fillGrey(page);
      const { vertices, codes } = jointWeights(page, entry.joint);
      const out = entry.cluster.mesh.colours;
      for (let i = 0; i < vertices.length; ++i) putRampColour(out, vertices[i] * 4, codes[i], page.steps);
    },
    readout(page, entry, mesh, vertex) {
      if (mesh !== entry.cluster.mesh) return 'not deformed by ' + entry.cluster.name;
      const code = codeAt(page, entry.joint, vertex);
      return entry.joint.name + ' ' + (code === 0 ? 'no weight' : weightText(code, page.steps));
    },
    title: (entry) => entry.joint.name + ' \u00b7 ' + entry.cluster.name,
    key: (entry) => entry.cluster.name + '/' + entry.joint.name,
    address: (entry) => [['cluster', entry.cluster.name], ['joint', entry.joint.name]],
    framing: (page, entry) => jointPoints(page, entry.joint),
  };

  // Every joint at once: a vertex takes the blend of its joints' colours,
  // each by the size of its weight; grey where no joint weighs.
  const kAllJointsView = {
    legend: 'joints',
    colour(page) {
      for (const mesh of page.meshes) {
        const sums = new Float32Array(mesh.vertexCount * 4);
        for (const cluster of mesh.clusters)
          for (const joint of cluster.joints) {
            const colour = jointColour(joint.node), { vertices, codes } = jointWeights(page, joint);
            for (let i = 0; i < vertices.length; ++i) {
              const share = Math.abs(codes[i]), at = vertices[i] * 4;
              sums[at] += share * colour[0];
              sums[at + 1] += share * colour[1];
              sums[at + 2] += share * colour[2];
              sums[at + 3] += share;
            }
          }
        const out = mesh.colours;
        for (let at = 0; at < sums.length; at += 4) {
          const total = sums[at + 3];
          for (let k = 0; k < 3; ++k) out[at + k] = total > 0 ? Math.round(sums[at + k] / total) : page.grey;
        }
      }
    },
    readout(page, entry, mesh, vertex) {
      const named = mesh.clusters.length > 1;
      const weights = [];
      for (const cluster of mesh.clusters)
        for (const joint of cluster.joints) {
          const code = codeAt(page, joint, vertex);
          if (code !== 0) weights.push({ code, text: joint.name + (named ? ' (' + cluster.name + ')' : '') });
        }
      if (weights.length === 0) return 'no weight';
      weights.sort((a, b) => Math.abs(b.code) - Math.abs(a.code));
      return weights.map((w) => w.text + ' ' + weightText(w.code, page.steps)).join(', ');
    },
    title: () => 'All joints',
    key: () => 'joints',
    address: () => [['view', 'joints']],
  };

  // Where the changes' ramp of a cluster ends: at its largest change (1
  // when it has none that is a finite number).
  const changeEnd = (cluster) => cluster.changes.largest > 0 ? cluster.changes.largest : 1;
  // A number of the legend in three significant digits at most.
  const shortNumber = (value) => String(Number(value.toPrecision(3)));

  // One joint's change since the earlier version, on a ramp of its own
  // that ends at the cluster's largest change.
  const kChangesView = {
    legend: 'changes',
    colour(page, entry) {
      fillGrey(page);
      const { vertices, before, after } = changeWeights(page, entry.change);
      const out = entry.cluster.mesh.colours, end = changeEnd(entry.cluster);
      for (let i = 0; i < vertices.length; ++i) putChangeColour(out, vertices[i] * 4, after[i] - before[i], end, page.grey);
    },
    readout(page, entry, mesh, vertex) {
      if (mesh !== entry.cluster.mesh) return 'not deformed by ' + entry.cluster.name;
      const { change } = entry, { vertices, before, after } = changeWeights(page, change);
      const at = indexIn(vertices, vertex);
      if (at >= 0)
        return change.name + ' before ' + numberText(before[at]) + ', after ' + numberText(after[at]) + ', change ' +
          numberText(after[at] - before[at], true);
      const code = change.joint ? codeAt(page, change.joint, vertex) : 0;
      return change.name + ' ' + (code === 0 ? 'no weight' : weightText(code, page.steps)) + ', no change beyond ' +
        page.comparison.tolerance;
    },
    title: (entry) => 'Change of ' + entry.change.name + ' \u00b7 ' + entry.cluster.name,
    key: (entry) => 'changes:' + entry.cluster.name + '/' + entry.change.name,
    address: (entry) => [['view', 'changes'], ['cluster', entry.cluster.name], ['joint', entry.change.name]],
    framing: (page, entry) => changedPoints(page, entry.change),
    legendLabels(page, entry) {
      const end = shortNumber(changeEnd(entry.cluster));
      return ['-' + end, '0', '+' + end];
    },
    legendCaption: (page, entry) => 'weight lost (blue) or gained (red) since ' + page.comparison.shortName +
      ', to the largest change in ' + entry.cluster.name + '; grey: none beyond ' + page.comparison.tolerance,
  };

  // ---- The camera -----------------------------------------------------
  //
  // The camera turns about the scene's up direction. Its lens is kept in
  // the canvas's device coordinates, so that a resized canvas keeps the
  // view's angle and shift: a point x across and y above the view's axis
  // at depth d in front of the eye lands at (focal * height / width * x / d
  // + shiftX, focal * y / d + shiftY).

  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  function normalised(a, fallback = [0, 0, 1]) {
    const l = Math.hypot(a[0], a[1], a[2]);
    return l > 0 && isFinite(l) ? [a[0] / l, a[1] / l, a[2] / l] : fallback;
  }

  function createCamera(view) {
    return { target: [0, 0, 0], distance: 1, azimuth: view.azimuth, elevation: view.elevation,
      focal: 1 / Math.tan(view.halfAngle), shiftX: 0, shiftY: 0 };
  }

  // Turns v by the shortest rotation that takes y up to up (a unit vector),
  // so that a model stands on up as a y-up model stands on y; y down is
  // half a turn about x, as in the pictures.
  function turnedUpright(v, up) {
    const c = up[1];
    if (c > 1 - 1e-12) return v;
    if (c < -1 + 1e-12) return [v[0], -v[1], -v[2]];
    const axis = normalised(cross([0, 1, 0], up));
    const s = Math.sqrt(1 - c * c), along = dot(axis, v) * (1 - c), turned = cross(axis, v);
    return [0, 1, 2].map((k) => v[k] * c + turned[k] * s + axis[k] * along);
  }

  // The camera's axes and eye; back points from the scene to the eye, up
  // is the scene's up as the camera sees it.
  function cameraAxes(camera, sceneUp) {
    const ce = Math.cos(camera.elevation);
    const back = turnedUpright([Math.sin(camera.azimuth) * ce, Math.sin(camera.elevation),
      Math.cos(camera.azimuth) * ce], sceneUp);
    const right = normalised(cross(sceneUp, back));
    const up = cross(back, right);
    const t = camera.target, d = camera.distance;
    return { right, up, back, eye: [t[0] + back[0] * d, t[1] + back[1] * d, t[2] + back[2] * d] };
  }

  // Where a picture of width x height pixels frames the meshes: the part
  // above its legend panel, a margin inside.
  function frameRect(legend, width, height) {
    const side = Math.min(width, height), unit = Math.max(1, Math.floor(side / legend.unitSide));
    const spacing = legend.spacings.find((s) => s.belowSide === 0 || side < s.belowSide);
    const scale = spacing.scaled ? unit : 1;
    const outer = spacing.outerMargin * scale;
    const panelHeight = (2 * spacing.margin + spacing.barHeight + spacing.labelGap) * scale + legend.labelDots * unit;
    const panelTop = height - outer - panelHeight;
    return { left: outer, top: outer, width: Math.max(1, width - 2 * outer), height: Math.max(1, panelTop - 2 * outer) };
  }

  // The pictures' camera for a picture of width x height: from the
  // front, a little from the right and above, backed off until every point
  // lies inside the frame, then zoomed and shifted so that what it sees of
  // the points fills the frame, centred.
  function frameCamera(camera, page, points, width, height) {
    const view = page.view, bounds = points === page.points ? page.bounds : measureBounds(points);
    Object.assign(camera, { target: bounds.centre.slice(), azimuth: view.azimuth, elevation: view.elevation });
    const { right, up, back } = cameraAxes(camera, page.up);
    const frame = frameRect(view.legend, width, height);
    const halfWidth = view.fill * frame.width, halfHeight = view.fill * frame.height;
    let focal = halfHeight / Math.tan(view.halfAngle), centreX = frame.left + 0.5 * frame.width;
    let centreY = frame.top + 0.5 * frame.height;
    const [cx, cy, cz] = bounds.centre;
    // Each point's offset from the centre along the camera's axes.
    const alongAxes = (visit) => {
      for (let k = 0; k < points.length; k += 3) {
        const qx = points[k] - cx, qy = points[k + 1] - cy, qz = points[k + 2] - cz;
        visit(qx * right[0] + qy * right[1] + qz * right[2], qx * up[0] + qy * up[1] + qz * up[2],
          qx * back[0] + qy * back[1] + qz * back[2]);
      }
    };
    let fit = 0;
    alongAxes((across, above, along) => {
      fit = Math.max(fit, along + Math.abs(across) * focal / halfWidth, along + Math.abs(above) * focal / halfHeight);
    });
    const distance = Math.max(fit, bounds.extent);
    camera.distance = distance > 0 ? distance : 1;
    const low = [Infinity, Infinity], high = [-Infinity, -Infinity];
    alongAxes((across, above, along) => {
      const d = camera.distance, depth = 1 - along / d, sx = across / d / depth, sy = above / d / depth;
      low[0] = Math.min(low[0], sx), low[1] = Math.min(low[1], sy);
      high[0] = Math.max(high[0], sx), high[1] = Math.max(high[1], sy);
    });
    const spanX = high[0] - low[0], spanY = high[1] - low[1];
    if (spanX > 0 || spanY > 0) {
      focal = Math.min(spanX > 0 ? 2 * halfWidth / spanX : Infinity, spanY > 0 ? 2 * halfHeight / spanY : Infinity);
      centreX -= focal * 0.5 * (low[0] + high[0]);
      centreY += focal * 0.5 * (low[1] + high[1]);
    }
    // The pictures' focal length (pixels per unit at depth 1) and the
    // point where the view's axis meets the picture, in the lens's terms.
    camera.focal = 2 * focal / height;
    camera.shiftX = 2 * centreX / width - 1;
    camera.shiftY = 1 - 2 * centreY / height;
  }

  // The view and projection matrices, clipping no point of the scene.
  function viewMatrices(camera, page, width, height) {
    const { right, up, back, eye } = cameraAxes(camera, page.up);
    const view = new Float32Array([right[0], up[0], back[0], 0, right[1], up[1], back[1], 0,
      right[2], up[2], back[2], 0, -dot(right, eye), -dot(up, eye), -dot(back, eye), 1]);
    const { centre, extent } = page.bounds;
    const toCentre = Math.hypot(eye[0] - centre[0], eye[1] - centre[1], eye[2] - centre[2]);
    const far = toCentre + extent + 1e-6;
    const near = Math.max(far * 1e-4, toCentre - extent);
    // The lens: clip x = focal * height / width * x - shiftX * z, clip y
    // = focal * y - shiftY * z, w = -z, in view axes (z towards the eye).
    const f = camera.focal;
    const projection = new Float32Array([f * height / width, 0, 0, 0, 0, f, 0, 0,
      -camera.shiftX, -camera.shiftY, (far + near) / (near - far), -1, 0, 0, 2 * far * near / (near - far), 0]);
    return { view, projection };
  }

  // The ray from the eye through a point of a width x height view.
  function viewRay(camera, page, x, y, width, height) {
    const { right, up, back, eye } = cameraAxes(camera, page.up);
    // The inverse of the lens: the ray's direction in view axes at depth 1.
    const dx = (2 * x / width - 1 - camera.shiftX) * width / (height * camera.focal);
    const dy = (1 - 2 * y / height - camera.shiftY) / camera.focal;
    return { eye, dir: [0, 1, 2].map((k) => right[k] * dx + up[k] * dy - back[k]) };
  }

  // ---- Picking --------------------------------------------------------

  // The vertex a ray meets: the nearest triangle it hits, and that
  // triangle's corner nearest the hit.
  function pick(meshes, { eye, dir }) {
    let best = Infinity, found = null;
    for (const mesh of meshes) {
      const p = mesh.points, tri = mesh.triangles;
      for (let i = 0; i < tri.length; i += 3) {
        const a = tri[i] * 3, b = tri[i + 1] * 3, c = tri[i + 2] * 3;
        const e1x = p[b] - p[a], e1y = p[b + 1] - p[a + 1], e1z = p[b + 2] - p[a + 2];
        const e2x = p[c] - p[a], e2y = p[c + 1] - p[a + 1], e2z = p[c + 2] - p[a + 2];
        const px = dir[1] * e2z - dir[2] * e2y, py = dir[2] * e2x - dir[0] * e2z, pz = dir[0] * e2y - dir[1] * e2x;
        const det = e1x * px + e1y * py + e1z * pz;
        if (det === 0) continue;
        const inv = 1 / det;
        const sx = eye[0] - p[a], sy = eye[1] - p[a + 1], sz = eye[2] - p[a + 2];
        const u = (sx * px + sy * py + sz * pz) * inv;
        if (u < 0 || u > 1) continue;
        const qx = sy * e1z - sz * e1y, qy = sz * e1x - sx * e1z, qz = sx * e1y - sy * e1x;
        const v = (dir[0] * qx + dir[1] * qy + dir[2] * qz) * inv;
        if (v < 0 || u + v > 1) continue;
        const along = (e2x * qx + e2y * qy + e2z * qz) * inv;
        if (along <= 0 || along >= best) continue;
        best = along;
        const w = 1 - u - v;
        found = { mesh, vertex: w >= u && w >= v ? tri[i] : u >= v ? tri[i + 1] : tri[i + 2] };
      }
    }
    return found;
  }

  // ---- WebGL ----------------------------------------------------------

  const kMeshVertexShader = `#version 300 es
    in vec3 position;
    in vec3 normal;
    in vec3 colour;
    uniform mat4 view;
    uniform mat4 projection;
    out vec3 viewNormal;
    out vec3 vertexColour;
    void main() {
      viewNormal = mat3(view) * normal;
      vertexColour = colour;
      gl_Position = projection * view * vec4(position, 1.0);
    }`;
  // Ambient, a key light and a headlight (their shares in light), both
  // sides lit.
  const kMeshFragmentShader = `#version 300 es
    precision highp float;
    in vec3 viewNormal;
    in vec3 vertexColour;
    uniform vec3 keyLight;
    uniform vec3 light;
    out vec4 fragmentColour;
    void main() {
      float length = length(viewNormal);
      vec3 n = length > 0.0 ? viewNormal / length : vec3(0.0, 0.0, 1.0);
      if (n.z < 0.0) n = -n;
      float lit = light.x + light.y * max(0.0, dot(n, keyLight)) + light.z * max(0.0, n.z);
      fragmentColour = vec4(min(vec3(1.0), lit * vertexColour), 1.0);
    }`;
  const kMarkerVertexShader = `#version 300 es
    uniform mat4 view;
    uniform mat4 projection;
    uniform vec3 point;
    void main() {
      gl_Position = projection * view * vec4(point, 1.0);
      gl_PointSize = 9.0;
    }`;
  const kMarkerFragmentShader = `#version 300 es
    precision mediump float;
    out vec4 fragmentColour;
    void main() {
      vec2 d = gl_PointCoord - vec2(0.5);
      float r = length(d);
      if (r > 0.5) discard;
      fragmentColour = r > 0.3 ? vec4(0.05, 0.05, 0.05, 1.0) : vec4(1.0);
    }`;

  function compileProgram(gl, vertexSource, fragmentSource, attributes, uniformNames) {
    const program = gl.createProgram();
    for (const [type, source] of [[gl.VERTEX_SHADER, vertexSource], [gl.FRAGMENT_SHADER, fragmentSource]]) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error('shader: ' + gl.getShaderInfoLog(shader));
      gl.attachShader(program, shader);
    }
    attributes.forEach((name, index) => gl.bindAttribLocation(program, index, name));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error('shader: ' + gl.getProgramInfoLog(program));
    const uniforms = {};
    for (const name of uniformNames) uniforms[name] = gl.getUniformLocation(program, name);
    return { program, uniforms };
  }

  function uploadMesh(gl, mesh) {
    const vao = gl.createVertexArray();
    gl.bindVertexArray(vao);
    const attribute = (index, data, size, type, normalized, stride, usage) => {
      const buffer = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
      gl.bufferData(gl.ARRAY_BUFFER, data, usage);
      gl.enableVertexAttribArray(index);
      gl.vertexAttribPointer(index, size, type, normalized, stride, 0);
      return buffer;
    };
    attribute(0, mesh.points, 3, gl.FLOAT, false, 0, gl.STATIC_DRAW);
    attribute(1, mesh.normals, 3, gl.FLOAT, false, 0, gl.STATIC_DRAW);
    const colours = attribute(2, mesh.colours, 3, gl.UNSIGNED_BYTE, true, 4, gl.DYNAMIC_DRAW);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, mesh.triangles, gl.STATIC_DRAW);
    gl.bindVertexArray(null);
    return { vao, colours, count: mesh.triangles.length };
  }

  // Edges are smoothed (multisampled) up to this many triangles. Past it,
  // multisampling, free on a graphics card, takes most of every frame's
  // time in a browser that draws without one (half a second more a frame
  // at 500,000 triangles on two cores), and the edges of so fine a mesh
  // hardly show.
  const kSmoothedTriangles = 200000;

  // The WebGL state that draws the page's meshes, lit as the pictures are,
  // and a marker on the vertex under the mouse.
  function createRenderer(canvas, page) {
    const triangles = page.meshes.reduce((sum, mesh) => sum + mesh.triangles.length / 3, 0);
    const gl = canvas.getContext('webgl2', { antialias: triangles <= kSmoothedTriangles, alpha: true,
      premultipliedAlpha: true });
    if (!gl) throw new Error('This page needs a browser with WebGL 2 switched on.');
    const meshProgram = compileProgram(gl, kMeshVertexShader, kMeshFragmentShader, ['position', 'normal', 'colour'],
      ['view', 'projection', 'keyLight', 'light']);
    const markerProgram = compileProgram(gl, kMarkerVertexShader, kMarkerFragmentShader, [], ['view', 'projection', 'point']);
    const uploaded = new Map(page.meshes.map((mesh) => [mesh, uploadMesh(gl, mesh)]));
    const { keyLightToward, ambientLight, keyLight, headLight } = page.view;
    gl.useProgram(meshProgram.program);
    gl.uniform3f(meshProgram.uniforms.keyLight, ...keyLightToward);
    gl.uniform3f(meshProgram.uniforms.light, ambientLight, keyLight, headLight);
    return { gl, canvas, page, meshProgram, markerProgram, uploaded };
  }

  // Hands the meshes' colours, as the shown view made them, to the renderer.
  function showColours(renderer) {
    const { gl, uploaded } = renderer;
    for (const [mesh, buffers] of uploaded) {
      gl.bindBuffer(gl.ARRAY_BUFFER, buffers.colours);
      gl.bufferSubData(gl.ARRAY_BUFFER, 0, mesh.colours);
    }
  }

  // The canvas at its size in device pixels: [width, height].
  function fitCanvas(canvas) {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    return [width, height];
  }

  function useMatrices(gl, program, { view, projection }) {
    gl.useProgram(program.program);
    gl.uniformMatrix4fv(program.uniforms.view, false, view);
    gl.uniformMatrix4fv(program.uniforms.projection, false, projection);
  }

  // Draws the meshes from camera and, when marked ({ mesh, vertex }) is
  // given, a marker on that vertex.
  function drawView(renderer, camera, marked) {
    const { gl, canvas, page, meshProgram, markerProgram, uploaded } = renderer;
    const [width, height] = fitCanvas(canvas);
    gl.viewport(0, 0, width, height);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.enable(gl.DEPTH_TEST);
    const matrices = viewMatrices(camera, page, width, height);
    useMatrices(gl, meshProgram, matrices);
    for (const buffers of uploaded.values()) {
      gl.bindVertexArray(buffers.vao);
      gl.drawElements(gl.TRIANGLES, buffers.count, gl.UNSIGNED_INT, 0);
    }
    gl.bindVertexArray(null);
    if (!marked) return;
    const p = marked.mesh.points, k = marked.vertex * 3;
    gl.disable(gl.DEPTH_TEST);
    useMatrices(gl, markerProgram, matrices);
    gl.uniform3f(markerProgram.uniforms.point, p[k], p[k + 1], p[k + 2]);
    gl.drawArrays(gl.POINTS, 0, 1);
  }

  // ---- The list -------------------------------------------------------

  function listItem(entry, text, className) {
    const item = document.createElement('li');
    item.className = 'entry' + (className ? ' ' + className : '');
    item.setAttribute('role', 'option');
    item.setAttribute('aria-selected', 'false');
    item.textContent = text;
    entry.element = item;
    return item;
  }

  function jointEntry(cluster, joint) {
    const selectable = joint.nameable && !cluster.unavailable;
    const entry = { view: kJointView, cluster, joint, selectable, name: joint.name.toLowerCase(),
      text: joint.path.toLowerCase() };
    const item = listItem(entry, '', selectable ? '' : 'unnamed');
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.backgroundColor = 'rgb(' + jointColour(joint.node).join(', ') + ')';
    item.append(swatch, joint.nameable ? joint.name : joint.name + ' (name taken)');
    item.title = selectable ? joint.path : joint.path + ': ' + (cluster.unavailable ||
      'an earlier influence of ' + cluster.name + ' has this name, so skinTint cannot name this one');
    return entry;
  }

  const kChangeMarks = { added: ' (added)', removed: ' (removed)', both: '' };

  function changeEntry(cluster, change) {
    const entry = { view: kChangesView, cluster, change, selectable: true, name: change.name.toLowerCase(),
      text: (change.joint ? change.joint.path : change.name).toLowerCase() };
    const item = listItem(entry, change.name + (kChangeMarks[change.presence] || '') + ' \u00b7 ' +
      plural(change.count, 'vertex', 'vertices'));
    item.title = typeof change.total === 'number' ? 'its changes add up to ' + numberText(change.total) : '';
    return entry;
  }

  // A line of the list that is no entry: why a group has none.
  function noteEntry(text) {
    const entry = { view: null, selectable: false, name: '', text: '' };
    const item = listItem(entry, text, 'note');
    item.setAttribute('aria-disabled', 'true');
    item.title = text;
    return entry;
  }

  // A cluster's changes, the most changed joint first, or why it has none.
  function changeEntries(page, cluster) {
    if (!cluster.changes) return [noteEntry('not compared: ' + cluster.notCompared)];
    if (cluster.changes.joints.length === 0) return [noteEntry('no change beyond ' + page.comparison.tolerance)];
    return cluster.changes.joints.map((change) => changeEntry(cluster, change));
  }

  // The title of a cluster's changes: since what, and what else changed.
  function changesTitle(page, cluster) {
    const since = cluster.name + ' since ' + page.comparison.before + ': ';
    if (!cluster.changes) return since + 'not compared: ' + cluster.notCompared;
    const { sumChanged, influenceCountChanged } = cluster.changes;
    return since + 'sum of weights changed: ' + plural(sumChanged, 'vertex', 'vertices') +
      '; number of influences changed: ' + plural(influenceCountChanged, 'vertex', 'vertices');
  }

  // The entries in groups, each under its heading (the first group has
  // none): the views of the whole scene, then each cluster's joints and,
  // after a comparison, their changes.
  function buildList(page, element) {
    const entries = [];
    const add = (group, entry) => {
      entry.index = entries.length;
      entry.element.dataset.entry = String(entry.index);
      entries.push(entry);
      group.entries.push(entry);
      element.appendChild(entry.element);
    };
    const views = { heading: null, entries: [] };
    const saved = { view: kSavedView, selectable: true, name: 'as saved', text: '' };
    listItem(saved, 'As saved (the meshes\u2019 own colours)', 'whole saved');
    add(views, saved);
    const allJoints = { view: kAllJointsView, selectable: page.clusters.length > 0, name: 'all joints', text: '' };
    listItem(allJoints, 'All joints (each its own colour)', 'whole joints');
    add(views, allJoints);
    const groups = [views];
    const addGroup = (text, title, members) => {
      const heading = document.createElement('li');
      heading.className = 'group';
      heading.textContent = text;
      heading.title = title;
      element.appendChild(heading);
      const group = { heading, entries: [] };
      for (const entry of members) add(group, entry);
      groups.push(group);
    };
    for (const cluster of page.clusters) {
      addGroup(cluster.name + ' \u00b7 ' + cluster.mesh.name, cluster.unavailable || cluster.name + ' deforms ' + cluster.mesh.name,
        cluster.joints.map((joint) => jointEntry(cluster, joint)));
      if (page.comparison)
        addGroup(cluster.name + ' \u00b7 changes', changesTitle(page, cluster),
          changeEntries(page, cluster));
    }
    const jointTotal = entries.filter((e) => e.view === kJointView).length;
    return { element, entries, groups, saved, allJoints, shown: entries.slice(), jointTotal };
  }

  // How well an entry matches the filter's text: its name whole (0), its
  // name's start (1), within its name (2), only in its path (3); null for
  // no match.
  function matchRank(entry, query) {
    if (entry.name === query) return 0;
    if (entry.name.startsWith(query)) return 1;
    if (entry.name.includes(query)) return 2;
    return entry.text.includes(query) ? 3 : null;
  }

  // Shows the entries that match query, best matches first: within each
  // group, and the groups by their best match; an empty query shows every
  // entry in its own order.
  function filterList(list, query) {
    const ranked = list.groups.map((group, order) => {
      const matches = group.entries.map((entry) => ({ entry, rank: query ? matchRank(entry, query) : 0 }))
        .filter((m) => m.rank !== null).sort((a, b) => a.rank - b.rank || a.entry.index - b.entry.index);
      return { group, order, matches, best: matches.length ? matches[0].rank : Infinity };
    }).sort((a, b) => a.best - b.best || a.order - b.order);
    list.shown = [];
    for (const entry of list.entries) entry.element.hidden = true;
    for (const { group, matches } of ranked) {
      if (group.heading) {
        group.heading.hidden = matches.length === 0;
        list.element.appendChild(group.heading);
      }
      for (const { entry } of matches) {
        entry.element.hidden = false;
        list.element.appendChild(entry.element);
        list.shown.push(entry);
      }
    }
    const joints = list.shown.filter((e) => e.view === kJointView).length;
    byId('filter-count').textContent = query ? joints + ' of ' + list.jointTotal + ' joints' : '';
  }

  // ---- The page -------------------------------------------------------

  // What the page shows and where from; everything that changes lives here.
  function createViewer(page, canvas) {
    return { page, canvas, camera: createCamera(page.view), renderer: createRenderer(canvas, page),
      list: buildList(page, byId('entries')), current: null, hovered: null, framing: null, framedAt: null,
      redrawQueued: false, firstFrame: true };
  }

  function redraw(viewer) {
    if (viewer.redrawQueued) return;
    viewer.redrawQueued = true;
    requestAnimationFrame(() => {
      viewer.redrawQueued = false;
      drawView(viewer.renderer, viewer.camera, viewer.hovered);
      if (viewer.firstFrame) {
        viewer.firstFrame = false;
        document.body.dataset.loadMs = String(Math.round(performance.now()));
        document.body.dataset.state = 'ready';
      }
    });
  }

  // Frames points (modelPoints or jointPoints) and keeps framing them
  // when the view is resized, until the camera is moved.
  function frame(viewer, points) {
    const width = viewer.canvas.clientWidth || 1, height = viewer.canvas.clientHeight || 1;
    viewer.framing = points;
    viewer.framedAt = { width, height };
    frameCamera(viewer.camera, viewer.page, points, width, height);
    redraw(viewer);
  }

  function resized(viewer) {
    const { framing, framedAt, canvas } = viewer;
    if (!framing) redraw(viewer);
    else if (framedAt.width !== (canvas.clientWidth || 1) || framedAt.height !== (canvas.clientHeight || 1))
      frame(viewer, framing);
  }

  // Frames where the shown joint weighs; the whole model for a view of no
  // one joint, or for a joint that weighs on no finite point.
  function frameShown(viewer) {
    const { current, page } = viewer;
    const points = current && current.view.framing ? current.view.framing(page, current) : null;
    frame(viewer, points && points.length ? points : modelPoints(page));
  }

  function showReadout(viewer) {
    const { hovered, current, page } = viewer;
    byId('readout').textContent = hovered && current ? hovered.mesh.name + ' \u00b7 vertex ' + hovered.vertex +
      ' \u00b7 ' + current.view.readout(page, current, hovered.mesh, hovered.vertex) : '';
  }

  function setNotice(text) {
    byId('notice').textContent = text;
  }

  // The legend's numbers under its ramp, and the words under them, as the
  // view shown has them.
  function showLegend(page, entry) {
    const { view } = entry;
    const labels = view.legendLabels ? view.legendLabels(page, entry) : ['-1', '0', '1'];
    [...byId('legend-labels').children].forEach((label, k) => { label.textContent = labels[k]; });
    byId('legend-caption').textContent = view.legendCaption ? view.legendCaption(page, entry) : '';
  }

  function select(viewer, entry, options = {}) {
    if (!entry || !entry.selectable) return;
    if (viewer.current) viewer.current.element.setAttribute('aria-selected', 'false');
    viewer.current = entry;
    entry.element.setAttribute('aria-selected', 'true');
    entry.element.scrollIntoView({ block: 'nearest' });
    entry.view.colour(viewer.page, entry);
    showColours(viewer.renderer);
    byId('shown').textContent = entry.view.title(entry);
    document.body.dataset.shown = entry.view.key(entry);
    document.body.dataset.legend = entry.view.legend;
    showLegend(viewer.page, entry);
    byId('frame-joint').hidden = !entry.view.framing;
    showReadout(viewer);
    redraw(viewer);
    if (options.fromAddress) return;
    setNotice('');
    try {
      history.replaceState(null, '', '#' + new URLSearchParams(entry.view.address(entry)).toString());
    } catch (error) {
      // Some browsers keep a file's address as it is; the page works the same.
    }
  }

  // The entry the address names, or what to show instead and why: null
  // when it names nothing.
  function entryFromAddress(list) {
    const params = new URLSearchParams(location.hash.slice(1));
    if (params.has('saved')) return { entry: list.saved };
    if (params.get('view') === 'joints') return { entry: list.allJoints };
    const joint = params.get('joint'), cluster = params.get('cluster');
    if (joint === null) return null;
    const where = cluster === null ? '' : ' of ' + cluster;
    if (params.get('view') === 'changes') {
      const changed = list.entries.find((e) => e.view === kChangesView && e.change.name === joint &&
        (cluster === null || e.cluster.name === cluster));
      return changed ? { entry: changed } : { entry: null, notice: 'Joint ' + joint + where + ' has no change in this page.' };
    }
    const named = list.entries.filter((e) => e.view === kJointView && e.joint.name === joint &&
      (cluster === null || e.cluster.name === cluster));
    const entry = named.find((e) => e.selectable);
    if (entry) return { entry };
    if (named.length) return { entry: null, notice: 'Joint ' + joint + where + ' cannot be shown: ' + named[0].element.title };
    return { entry: null, notice: 'Joint ' + joint + where + ' is not in this page.' };
  }

  // The most changed joint of the first cluster that changed, after a
  // comparison; otherwise the colours as saved, or the first joint.
  function firstEntry(viewer) {
    const { list, page } = viewer;
    const changed = list.entries.find((e) => e.view === kChangesView);
    if (changed) return changed;
    if (page.meshes.some((m) => m.saved)) return list.saved;
    return list.entries.find((e) => e.view === kJointView && e.selectable) || list.saved;
  }

  // Shows what the address names; otherwise the first entry, saying why
  // when the address named something the page cannot show.
  function selectFromAddress(viewer) {
    const named = entryFromAddress(viewer.list);
    const entry = (named && named.entry) || firstEntry(viewer);
    select(viewer, entry, { fromAddress: true });
    setNotice(named && named.notice ? named.notice + ' Showing ' + entry.view.title(entry) + '.' : '');
  }

  function step(viewer, direction) {
    const shown = viewer.list.shown.filter((e) => e.selectable);
    if (shown.length === 0) return;
    const at = shown.indexOf(viewer.current);
    const next = at < 0 ? (direction > 0 ? 0 : shown.length - 1) : Math.min(shown.length - 1, Math.max(0, at + direction));
    select(viewer, shown[next]);
  }

  function writeSummary(page) {
    const vertices = page.meshes.reduce((sum, m) => sum + m.vertexCount, 0);
    const joints = page.clusters.reduce((sum, c) => sum + c.joints.length, 0);
    byId('file-name').textContent = page.manifest.file;
    byId('written').textContent = 'Written ' + page.manifest.written;
    byId('summary').textContent = plural(page.meshes.length, 'mesh', 'meshes') + ', ' +
      plural(vertices, 'vertex', 'vertices') + '; ' + plural(page.clusters.length, 'skin cluster', 'skin clusters') +
      ', ' + plural(joints, 'joint', 'joints');
    if (!page.comparison) return;
    const compared = page.clusters.filter((c) => c.changes);
    const changed = compared.reduce((sum, c) => sum + c.changes.joints.length, 0);
    byId('compared').textContent = 'Compared with ' + page.comparison.before + ': ' +
      plural(changed, 'joint', 'joints') + ' changed beyond ' + page.comparison.tolerance + ' in ' +
      plural(compared.length, 'skin cluster', 'skin clusters') + ' compared';
  }

  // ---- Controls -------------------------------------------------------

  // Left drag turns, right or shift-left drag pans, the wheel zooms, a
  // double click frames the model.
  function attachCameraControls(viewer) {
    const { canvas, camera, page } = viewer;
    let drag = null;
    canvas.addEventListener('pointerdown', (event) => {
      drag = { x: event.clientX, y: event.clientY, pan: event.button !== 0 || event.shiftKey };
      viewer.framing = null;
      canvas.setPointerCapture(event.pointerId);
    });
    canvas.addEventListener('pointermove', (event) => {
      if (!drag) return;
      const dx = event.clientX - drag.x, dy = event.clientY - drag.y;
      drag.x = event.clientX;
      drag.y = event.clientY;
      if (drag.pan) {
        const { right, up } = cameraAxes(camera, page.up);
        const perPixel = camera.distance / (0.5 * camera.focal * (canvas.clientHeight || 1));
        for (let k = 0; k < 3; ++k) camera.target[k] += (-right[k] * dx + up[k] * dy) * perPixel;
      } else {
        camera.azimuth -= dx * 0.008;
        camera.elevation = Math.min(1.55, Math.max(-1.55, camera.elevation + dy * 0.008));
      }
      redraw(viewer);
    });
    const endDrag = () => { drag = null; };
    canvas.addEventListener('pointerup', endDrag);
    canvas.addEventListener('pointercancel', endDrag);
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    canvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      const lines = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? 400 : 1;
      camera.distance *= Math.exp(Math.max(-200, Math.min(200, event.deltaY * lines)) * 0.0015);
      viewer.framing = null;
      redraw(viewer);
    }, { passive: false });
    canvas.addEventListener('dblclick', () => frame(viewer, modelPoints(page)));
    new ResizeObserver(() => resized(viewer)).observe(canvas);
  }

  // Hovering names the vertex under the pointer, once a frame at most.
  function attachHover(viewer) {
    const { canvas } = viewer;
    let pickAt = null, pickQueued = false, dragging = false;
    const show = (found) => {
      const same = found && viewer.hovered && found.mesh === viewer.hovered.mesh && found.vertex === viewer.hovered.vertex;
      if (same || found === viewer.hovered) return;
      viewer.hovered = found;
      showReadout(viewer);
      redraw(viewer);
    };
    const pickNow = () => {
      pickQueued = false;
      if (!pickAt || dragging) return;
      const width = canvas.clientWidth || 1, height = canvas.clientHeight || 1;
      show(pick(viewer.page.meshes, viewRay(viewer.camera, viewer.page, pickAt.x, pickAt.y, width, height)));
    };
    const clear = () => {
      pickAt = null;
      show(null);
    };
    canvas.addEventListener('pointerdown', () => {
      dragging = true;
      clear();
    });
    const release = () => { dragging = false; };
    canvas.addEventListener('pointerup', release);
    canvas.addEventListener('pointercancel', release);
    canvas.addEventListener('pointerleave', clear);
    canvas.addEventListener('pointermove', (event) => {
      if (dragging) return;
      const box = canvas.getBoundingClientRect();
      pickAt = { x: event.clientX - box.left, y: event.clientY - box.top };
      if (!pickQueued) {
        pickQueued = true;
        requestAnimationFrame(pickNow);
      }
    });
  }

  // A click picks an entry; up and down step through the shown ones, also
  // while typing in the filter; F frames the model and J the shown joint.
  function attachListControls(viewer) {
    const { list } = viewer;
    const filter = byId('filter');
    filter.addEventListener('input', () => filterList(list, filter.value.trim().toLowerCase()));
    list.element.addEventListener('click', (event) => {
      const item = event.target.closest('li.entry');
      if (item) select(viewer, list.entries[Number(item.dataset.entry)]);
    });
    document.addEventListener('keydown', (event) => {
      if (event.altKey || event.ctrlKey || event.metaKey) return;
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        step(viewer, event.key === 'ArrowDown' ? 1 : -1);
      } else if (document.activeElement !== filter && (event.key === 'f' || event.key === 'F')) {
        frame(viewer, modelPoints(viewer.page));
      } else if (document.activeElement !== filter && (event.key === 'j' || event.key === 'J')) {
        frameShown(viewer);
      }
    });
    byId('frame').addEventListener('click', () => frame(viewer, modelPoints(viewer.page)));
    byId('frame-joint').addEventListener('click', () => frameShown(viewer));
    window.addEventListener('hashchange', () => selectFromAddress(viewer));
  }

  function start() {
    const page = readPage();
    writeSummary(page);
    document.body.style.setProperty('--uncoloured', 'rgb(' + [page.grey, page.grey, page.grey].join(', ') + ')');
    const canvas = byId('canvas');
    const viewer = createViewer(page, canvas);
    attachCameraControls(viewer);
    attachHover(viewer);
    attachListControls(viewer);
    frame(viewer, modelPoints(page));
    selectFromAddress(viewer);
    canvas.addEventListener('webglcontextlost', (event) => {
      event.preventDefault();
      fail('The browser took the 3D view away (WebGL context lost); reload the page.');
    });
  }

  try {
    start();
  } catch (error) {
    fail(error && error.message ? error.message : String(error));
  }
})();
