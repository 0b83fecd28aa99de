
'use strict';
// The review page's viewer: reads the data the host embedded, draws the
// meshes with WebGL 2 and colours them with the joint picked in the list.
// Names come in as JSON and go out through textContent only.
(() => {
  const byId = (id) => document.getElementById(id);
  const canvas = byId('canvas');

  // The host's pictures' camera and light (host/render/ViewCamera.cpp,
  // BandPainter.cpp), so that the first view matches a picture of the
  // canvas's size.
  const kAzimuth = 0.45, kElevation = 0.35;  // radians, about the scene's up direction
  const kFill = 0.46;       // of the frame's half width and half height, which the meshes fill
  const kGlyphHeight = 7;   // the pictures' lettering, in dots (host/render/Lettering.h)
  const kGrey = 153;               // 0.6, the colour of a vertex without one

  function fail(text) {
    document.body.dataset.state = 'error';
    byId('message').textContent = text;
  }

  // ---- The data -------------------------------------------------------

  function decodeBase64(text) {
    const binary = atob(text.trim());
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function section(bytes, part, Type) {
    return new Type(bytes.buffer, part[0], part[1] / Type.BYTES_PER_ELEMENT);
  }

  // Area-weighted vertex normals, as the host's pictures have them.
  function vertexNormals(points, triangles) {
    const normals = new Float32Array(points.length);
    for (let t = 0; t < triangles.length; t += 3) {
      const a = triangles[t] * 3, b = triangles[t + 1] * 3, c = triangles[t + 2] * 3;
      const ux = points[b] - points[a], uy = points[b + 1] - points[a + 1], uz = points[b + 2] - points[a + 2];
      const vx = points[c] - points[a], vy = points[c + 1] - points[a + 1], vz = points[c + 2] - points[a + 2];
      const nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      for (const k of [a, b, c]) {
        normals[k] += nx;
        normals[k + 1] += ny;
        normals[k + 2] += nz;
      }
    }
    for (let k = 0; k < normals.length; k += 3) {
      const length = Math.hypot(normals[k], normals[k + 1], normals[k + 2]);
      if (length > 0 && isFinite(length)) {
        normals[k] /= length;
        normals[k + 1] /= length;
        normals[k + 2] /= length;
      } else {
        normals[k] = 0;
        normals[k + 1] = 0;
        normals[k + 2] = 1;
      }
    }
    return normals;
  }

  // A joint's weights by vertex, in steps of 1/steps; 0 where it has none
  // (the host never writes 0 for a coloured vertex). Indices come as
  // gaps: LEB128 numbers, each the distance to the previous index less one.
  function jointCodes(bytes, joint, vertexCount) {
    const codes = new Int16Array(vertexCount);
    const gaps = bytes.subarray(joint.indices[0], joint.indices[0] + joint.indices[1]);
    const values = new Int16Array(bytes.buffer, joint.values[0], joint.count);
    let at = 0, vertex = -1;
    for (let k = 0; k < joint.count; ++k) {
      let gap = 0, scale = 1, byte;
      do {
        if (at >= gaps.length) throw new Error('the weights of ' + joint.name + ' end early');
        byte = gaps[at++];
        gap += (byte & 127) * scale;
        scale *= 128;
      } while (byte & 128);
      vertex += gap + 1;
      if (vertex >= vertexCount) throw new Error('the weights of ' + joint.name + ' name a vertex past the mesh');
      codes[vertex] = values[k];
    }
    return codes;
  }

  // A display value in [0, 1] as a byte, rounded half up like the host.
  function channelByte(value) {
    return value <= 0 ? 0 : value >= 1 ? 255 : Math.floor(value * 255 + 0.5);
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
  // Ambient, a key light from the upper left and a headlight, both sides lit.
  const kMeshFragmentShader = `#version 300 es
    precision highp float;
    in vec3 viewNormal;
    in vec3 vertexColour;
    out vec4 fragmentColour;
    const vec3 kLight = normalize(vec3(-0.45, 0.6, 0.65));
    void main() {
      float length = length(viewNormal);
      vec3 n = length > 0.0 ? viewNormal / length : vec3(0.0, 0.0, 1.0);
      if (n.z < 0.0) n = -n;
      float lit = 0.3 + 0.45 * max(0.0, dot(n, kLight)) + 0.25 * max(0.0, n.z);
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

  function compileProgram(gl, vertexSource, fragmentSource, attributes) {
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
    for (const name of ['view', 'projection', 'point']) uniforms[name] = gl.getUniformLocation(program, name);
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
    mesh.colourBuffer = attribute(2, mesh.colours, 3, gl.UNSIGNED_BYTE, true, 4, gl.DYNAMIC_DRAW);
    const indices = gl.createBuffer();
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, mesh.triangles, gl.STATIC_DRAW);
    gl.bindVertexArray(null);
    mesh.vao = vao;
  }

  // ---- The camera -----------------------------------------------------

  // The camera turns about the scene's up direction. Its lens is kept in
  // the canvas's device coordinates, so that a resized canvas keeps the
  // view's angle and shift: a point x across and y above the view's axis
  // at depth d in front of the eye lands at (focal * height / width * x / d
  // + shiftX, focal * y / d + shiftY).
  const camera = { target: [0, 0, 0], distance: 1, azimuth: kAzimuth, elevation: kElevation,
    focal: 1 / Math.tan(0.2), shiftX: 0, shiftY: 0 };
  const bounds = { centre: [0, 0, 0], extent: 1 };
  let sceneUp = [0, 1, 0];

  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  const normalised = (a, fallback = [0, 0, 1]) => {
    const l = Math.hypot(a[0], a[1], a[2]);
    return l > 0 && isFinite(l) ? [a[0] / l, a[1] / l, a[2] / l] : fallback;
  };

  // The up direction the manifest gives, as a unit vector; y up when it
  // gives none that can be one.
  function upDirection(up) {
    if (!Array.isArray(up) || up.length !== 3 || !up.every((v) => typeof v === 'number' && isFinite(v))) return [0, 1, 0];
    return normalised(up, [0, 1, 0]);
  }

  // Turns v by the shortest rotation that takes y up to up (a unit vector),
  // so that a model stands on up as a y-up model stands on y; y down is
  // half a turn about x (turnedUpright in host/render/ViewCamera.cpp).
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
  function cameraFrame() {
    const ce = Math.cos(camera.elevation);
    const back = turnedUpright([Math.sin(camera.azimuth) * ce, Math.sin(camera.elevation),
      Math.cos(camera.azimuth) * ce], sceneUp);
    const right = normalised(cross(sceneUp, back));
    const up = cross(back, right);
    const t = camera.target, d = camera.distance;
    return { right, up, back, eye: [t[0] + back[0] * d, t[1] + back[1] * d, t[2] + back[2] * d] };
  }

  // Calls visit(x, y, z) for every point of the meshes with finite
  // coordinates (the only ones the host's pictures frame).
  function forEachPoint(meshes, visit) {
    for (const mesh of meshes) {
      const p = mesh.points;
      for (let i = 0; i < p.length; i += 3)
        if (isFinite(p[i]) && isFinite(p[i + 1]) && isFinite(p[i + 2])) visit(p[i], p[i + 1], p[i + 2]);
    }
  }

  function measureBounds(meshes) {
    const low = [Infinity, Infinity, Infinity], high = [-Infinity, -Infinity, -Infinity];
    forEachPoint(meshes, (x, y, z) => {
      low[0] = Math.min(low[0], x), low[1] = Math.min(low[1], y), low[2] = Math.min(low[2], z);
      high[0] = Math.max(high[0], x), high[1] = Math.max(high[1], y), high[2] = Math.max(high[2], z);
    });
    if (!(low[0] <= high[0])) return;
    bounds.centre = [0, 1, 2].map((k) => low[k] * 0.5 + high[k] * 0.5);
    bounds.extent = Math.hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
  }

  // Where a picture of width x height pixels frames the meshes: the part
  // above its legend panel, a margin inside (renderScene in
  // host/render/SceneRenderer.cpp, the panel from legendLayout in
  // host/render/Legend.cpp, whose height does not depend on the width).
  function frameRect(width, height) {
    const side = Math.min(width, height), u = Math.max(1, Math.floor(side / 300));
    const [outer, margin, bar, gap] = side < 120 ? [2, 2, 4, 1] : side < 300 ? [4, 4, 6, 2]
      : [8 * u, 8 * u, 8 * u, 3 * u];
    const panelTop = height - outer - (2 * margin + bar + gap + kGlyphHeight * u);
    return { left: outer, top: outer, width: Math.max(1, width - 2 * outer), height: Math.max(1, panelTop - 2 * outer) };
  }

  // The host's pictures' camera (frameCamera in host/render/ViewCamera.cpp)
  // for a picture of the canvas's size: from the front, a little from the
  // right and above, backed off until every point lies inside the frame,
  // then zoomed and shifted so that what it sees of the points fills the
  // frame, centred.
  function frameModel(meshes) {
    camera.target = bounds.centre.slice();
    camera.azimuth = kAzimuth;
    camera.elevation = kElevation;
    const { right, up, back } = cameraFrame();
    const width = canvas.clientWidth || 1, height = canvas.clientHeight || 1;
    const frame = frameRect(width, height);
    const halfWidth = kFill * frame.width, halfHeight = kFill * frame.height;
    let focal = halfHeight / Math.tan(0.2), centreX = frame.left + 0.5 * frame.width;
    let centreY = frame.top + 0.5 * frame.height;
    const c = bounds.centre;
    let fit = 0;
    // Each point's offset from the centre along the camera's axes.
    const alongAxes = (visit) => forEachPoint(meshes, (x, y, z) => {
      const qx = x - c[0], qy = y - c[1], qz = z - c[2];
      visit(qx * right[0] + qy * right[1] + qz * right[2], qx * up[0] + qy * up[1] + qz * up[2],
        qx * back[0] + qy * back[1] + qz * back[2]);
    });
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

  // The camera's focal length in CSS pixels of the canvas.
  const focalPixels = () => 0.5 * camera.focal * (canvas.clientHeight || 1);

  function matrices(width, height) {
    const { right, up, back, eye } = cameraFrame();
    const view = new Float32Array([right[0], up[0], back[0], 0, right[1], up[1], back[1], 0,
      right[2], up[2], back[2], 0, -dot(right, eye), -dot(up, eye), -dot(back, eye), 1]);
    const toCentre = Math.hypot(eye[0] - bounds.centre[0], eye[1] - bounds.centre[1], eye[2] - bounds.centre[2]);
    const far = toCentre + bounds.extent + 1e-6;
    const near = Math.max(far * 1e-4, toCentre - bounds.extent);
    // The lens: clip x = focal * height / width * x - shiftX * z, clip y
    // = focal * y - shiftY * z, w = -z, in view axes (z towards the eye).
    const f = camera.focal;
    const projection = new Float32Array([f * height / width, 0, 0, 0, 0, f, 0, 0,
      -camera.shiftX, -camera.shiftY, (far + near) / (near - far), -1, 0, 0, 2 * far * near / (near - far), 0]);
    return { view, projection };
  }

  // ---- Picking --------------------------------------------------------

  // The vertex under a point of the view: the nearest triangle the ray
  // through it hits, and that triangle's corner nearest the hit.
  function pick(meshes, x, y) {
    const { right, up, back, eye } = cameraFrame();
    // The inverse of the lens: the ray's direction in view axes at depth 1.
    const width = canvas.clientWidth || 1, height = canvas.clientHeight || 1;
    const dx = (2 * x / width - 1 - camera.shiftX) * width / (height * camera.focal);
    const dy = (1 - 2 * y / height - camera.shiftY) / camera.focal;
    const dir = [0, 1, 2].map((k) => right[k] * dx + up[k] * dy - back[k]);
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
        const corner = w >= u && w >= v ? tri[i] : u >= v ? tri[i + 1] : tri[i + 2];
        found = { mesh, vertex: corner };
      }
    }
    return found;
  }

  // ---- The page -------------------------------------------------------

  function start() {
    if (new Uint8Array(new Uint16Array([1]).buffer)[0] !== 1) throw new Error('this page needs a little-endian machine');
    const manifest = JSON.parse(byId('skintint-manifest').textContent);
    const bytes = decodeBase64(byId('skintint-data').textContent);
    const steps = manifest.weightSteps;

    byId('file-name').textContent = manifest.file;
    byId('written').textContent = 'Written ' + manifest.written;
    const meshes = manifest.meshes.map((m) => {
      const points = section(bytes, m.points, Float32Array);
      const triangles = section(bytes, m.triangles, Uint32Array);
      const vertexCount = points.length / 3;
      for (let i = 0; i < triangles.length; ++i)
        if (triangles[i] >= vertexCount) throw new Error('a triangle of ' + m.name + ' names a vertex past the mesh');
      return {
        name: m.name, points, triangles, vertexCount,
        saved: m.colours ? bytes.subarray(m.colours[0], m.colours[0] + m.colours[1]) : null,
        normals: vertexNormals(points, triangles),
        colours: new Uint8Array(vertexCount * 4),
        codes: null,  // the shown joint's weights, when it moves this mesh
      };
    });
    const vertexTotal = meshes.reduce((sum, m) => sum + m.vertexCount, 0);
    const jointTotal = manifest.clusters.reduce((sum, c) => sum + c.joints.length, 0);
    const plural = (n, word) => n.toLocaleString('en') + ' ' + word + (n === 1 ? '' : 's');
    byId('summary').textContent = plural(meshes.length, 'mesh').replace('meshs', 'meshes') + ', ' +
      plural(vertexTotal, 'vertex').replace('vertexs', 'vertices') + '; ' +
      plural(manifest.clusters.length, 'skin cluster') + ', ' + plural(jointTotal, 'joint');

    // The list: the meshes' own colours, then each cluster's joints.
    const list = byId('entries');
    const entries = [];
    const addEntry = (entry, text, className) => {
      const item = document.createElement('li');
      item.className = 'entry' + (className ? ' ' + className : '');
      item.setAttribute('role', 'option');
      item.setAttribute('aria-selected', 'false');
      item.textContent = text;
      entry.element = item;
      entry.index = entries.length;
      item.dataset.entry = String(entry.index);
      entries.push(entry);
      list.appendChild(item);
      return item;
    };
    const saved = { kind: 'saved', selectable: true, search: 'as saved' };
    addEntry(saved, 'As saved (the meshes\u2019 own colours)', 'saved');
    const groups = [];
    manifest.clusters.forEach((cluster) => {
      const heading = document.createElement('li');
      heading.className = 'group';
      heading.textContent = cluster.name + ' \u00b7 ' + manifest.meshes[cluster.mesh].name;
      list.appendChild(heading);
      const group = { heading, entries: [] };
      groups.push(group);
      heading.title = cluster.unavailable || cluster.name + ' deforms ' + manifest.meshes[cluster.mesh].name;
      for (const joint of cluster.joints) {
        const shown = joint.nameable && !cluster.unavailable;
        const entry = { kind: 'joint', cluster, joint, selectable: shown,
          search: (joint.name + '\n' + joint.path).toLowerCase() };
        const item = addEntry(entry, joint.name, shown ? '' : 'unnamed');
        item.title = shown ? joint.path : joint.path + ': ' + (cluster.unavailable ||
          'an earlier influence of ' + cluster.name + ' has this name, so skinTint cannot name this one');
        if (!joint.nameable) item.textContent = joint.name + ' (name taken)';
        group.entries.push(entry);
      }
    });

    const filter = byId('filter');
    const countText = () => {
      const shown = entries.filter((e) => e.kind === 'joint' && !e.element.hidden).length;
      byId('filter-count').textContent = filter.value.trim() ? shown + ' of ' + jointTotal + ' joints' : '';
    };
    filter.addEventListener('input', () => {
      const query = filter.value.trim().toLowerCase();
      saved.element.hidden = query !== '' && !saved.search.includes(query);
      for (const group of groups) {
        let any = false;
        for (const entry of group.entries) {
          entry.element.hidden = query !== '' && !entry.search.includes(query);
          any = any || !entry.element.hidden;
        }
        group.heading.hidden = !any;
      }
      countText();
    });

    // WebGL.
    const gl = canvas.getContext('webgl2', { antialias: true, alpha: true, premultipliedAlpha: true });
    if (!gl) throw new Error('This page needs a browser with WebGL 2 switched on.');
    const meshProgram = compileProgram(gl, kMeshVertexShader, kMeshFragmentShader, ['position', 'normal', 'colour']);
    const markerProgram = compileProgram(gl, kMarkerVertexShader, kMarkerFragmentShader, []);
    sceneUp = upDirection(manifest.up);
    measureBounds(meshes);

    let current = null, hovered = null, redrawQueued = false, firstFrame = true;
    // Until the user moves the camera, a resized view is framed again.
    let framed = true;

    function showColours(entry) {
      for (const mesh of meshes) {
        const out = mesh.colours;
        mesh.codes = null;
        if (entry.kind === 'saved' && mesh.saved) {
          for (let v = 0; v < mesh.vertexCount; ++v) {
            const coloured = mesh.saved[v * 4 + 3] !== 0;
            for (let k = 0; k < 3; ++k) out[v * 4 + k] = coloured ? mesh.saved[v * 4 + k] : kGrey;
          }
        } else {
          out.fill(kGrey);
        }
      }
      if (entry.kind === 'joint') {
        const mesh = meshes[entry.cluster.mesh];
        const codes = jointCodes(bytes, entry.joint, mesh.vertexCount);
        const out = mesh.colours;
        for (let v = 0; v < mesh.vertexCount; ++v) {
          const code = codes[v];
          if (code === 0) continue;
          const w = code / steps;
          out[v * 4] = code > 0 ? 255 : channelByte(1 + w);
          out[v * 4 + 1] = code > 0 ? channelByte(1 - w) : 0;
          out[v * 4 + 2] = code > 0 ? 0 : 255;
        }
        mesh.codes = codes;
      }
      for (const mesh of meshes) {
        gl.bindBuffer(gl.ARRAY_BUFFER, mesh.colourBuffer);
        gl.bufferSubData(gl.ARRAY_BUFFER, 0, mesh.colours);
      }
    }

    function weightText(code) {
      if (code >= 32767) return '\u2265 8';
      if (code <= -32767) return '\u2264 -8';
      const w = code / steps;
      if (Math.abs(w) < 0.0005) return w > 0 ? '< 0.001' : '> -0.001';
      return w.toFixed(3);
    }

    function showReadout() {
      const readout = byId('readout');
      if (!hovered || !current) {
        readout.textContent = '';
        return;
      }
      const { mesh, vertex } = hovered;
      let text = mesh.name + ' \u00b7 vertex ' + vertex + ' \u00b7 ';
      if (current.kind === 'saved') {
        const c = mesh.saved;
        text += c && c[vertex * 4 + 3] ? 'colour ' + [0, 1, 2].map((k) => (c[vertex * 4 + k] / 255).toFixed(3)).join(' ')
          : 'no colour';
      } else if (mesh.codes) {
        const code = mesh.codes[vertex];
        text += current.joint.name + ' ' + (code === 0 ? 'no weight' : weightText(code));
      } else {
        text += 'not deformed by ' + current.cluster.name;
      }
      readout.textContent = text;
    }

    function select(entry, options = {}) {
      if (!entry || !entry.selectable) return;
      if (current) current.element.setAttribute('aria-selected', 'false');
      current = entry;
      entry.element.setAttribute('aria-selected', 'true');
      entry.element.scrollIntoView({ block: 'nearest' });
      showColours(entry);
      byId('shown').textContent = entry.kind === 'saved' ? 'As saved'
        : entry.joint.name + ' \u00b7 ' + entry.cluster.name;
      document.body.dataset.shown = entry.kind === 'saved' ? 'saved' : entry.cluster.name + '/' + entry.joint.name;
      showReadout();
      redraw();
      if (options.keepHash) return;
      const params = new URLSearchParams();
      if (entry.kind === 'saved') params.set('saved', '');
      else {
        params.set('cluster', entry.cluster.name);
        params.set('joint', entry.joint.name);
      }
      try {
        history.replaceState(null, '', '#' + params.toString());
      } catch (error) {
        // Some browsers keep a file's address as it is; the page works the same.
      }
    }

    function entryFromAddress() {
      const params = new URLSearchParams(location.hash.slice(1));
      if (params.has('saved')) return saved;
      const joint = params.get('joint'), cluster = params.get('cluster');
      if (joint === null) return null;
      return entries.find((e) => e.kind === 'joint' && e.selectable && e.joint.name === joint &&
        (cluster === null || e.cluster.name === cluster)) || null;
    }

    function step(direction) {
      const shown = entries.filter((e) => e.selectable && !e.element.hidden);
      if (shown.length === 0) return;
      const at = shown.indexOf(current);
      const next = at < 0 ? (direction > 0 ? 0 : shown.length - 1)
        : Math.min(shown.length - 1, Math.max(0, at + direction));
      select(shown[next]);
    }

    function draw() {
      redrawQueued = false;
      const ratio = window.devicePixelRatio || 1;
      const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
      const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      gl.viewport(0, 0, width, height);
      gl.clearColor(0, 0, 0, 0);
      gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
      gl.enable(gl.DEPTH_TEST);
      const { view, projection } = matrices(width, height);
      gl.useProgram(meshProgram.program);
      gl.uniformMatrix4fv(meshProgram.uniforms.view, false, view);
      gl.uniformMatrix4fv(meshProgram.uniforms.projection, false, projection);
      for (const mesh of meshes) {
        gl.bindVertexArray(mesh.vao);
        gl.drawElements(gl.TRIANGLES, mesh.triangles.length, gl.UNSIGNED_INT, 0);
      }
      gl.bindVertexArray(null);
      if (hovered) {
        const p = hovered.mesh.points, k = hovered.vertex * 3;
        gl.disable(gl.DEPTH_TEST);
        gl.useProgram(markerProgram.program);
        gl.uniformMatrix4fv(markerProgram.uniforms.view, false, view);
        gl.uniformMatrix4fv(markerProgram.uniforms.projection, false, projection);
        gl.uniform3f(markerProgram.uniforms.point, p[k], p[k + 1], p[k + 2]);
        gl.drawArrays(gl.POINTS, 0, 1);
      }
      if (firstFrame) {
        firstFrame = false;
        document.body.dataset.loadMs = String(Math.round(performance.now()));
        document.body.dataset.state = 'ready';
      }
    }
    function redraw() {
      if (!redrawQueued) {
        redrawQueued = true;
        requestAnimationFrame(draw);
      }
    }

    // The mouse: left turns, right or shift-left pans, the wheel zooms;
    // hovering names the vertex under the pointer.
    let drag = null, pickAt = null, pickQueued = false;
    const pickNow = () => {
      pickQueued = false;
      if (!pickAt) return;
      const found = pick(meshes, pickAt.x, pickAt.y);
      if ((found && hovered && found.mesh === hovered.mesh && found.vertex === hovered.vertex) || found === hovered) return;
      hovered = found;
      showReadout();
      redraw();
    };
    const clearHover = () => {
      pickAt = null;
      if (hovered) {
        hovered = null;
        showReadout();
        redraw();
      }
    };
    canvas.addEventListener('pointerdown', (event) => {
      drag = { x: event.clientX, y: event.clientY, pan: event.button !== 0 || event.shiftKey };
      framed = false;
      canvas.setPointerCapture(event.pointerId);
      clearHover();
    });
    canvas.addEventListener('pointermove', (event) => {
      if (drag) {
        const dx = event.clientX - drag.x, dy = event.clientY - drag.y;
        drag.x = event.clientX;
        drag.y = event.clientY;
        if (drag.pan) {
          const { right, up } = cameraFrame();
          const perPixel = camera.distance / focalPixels();
          for (let k = 0; k < 3; ++k) camera.target[k] += (-right[k] * dx + up[k] * dy) * perPixel;
        } else {
          camera.azimuth -= dx * 0.008;
          camera.elevation = Math.min(1.55, Math.max(-1.55, camera.elevation + dy * 0.008));
        }
        redraw();
        return;
      }
      const box = canvas.getBoundingClientRect();
      pickAt = { x: event.clientX - box.left, y: event.clientY - box.top };
      if (!pickQueued) {
        pickQueued = true;
        requestAnimationFrame(pickNow);
      }
    });
    const endDrag = () => { drag = null; };
    canvas.addEventListener('pointerup', endDrag);
    canvas.addEventListener('pointercancel', endDrag);
    canvas.addEventListener('pointerleave', clearHover);
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    canvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      const lines = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? 400 : 1;
      camera.distance *= Math.exp(Math.max(-200, Math.min(200, event.deltaY * lines)) * 0.0015);
      framed = false;
      redraw();
    }, { passive: false });
    const reframe = () => {
      frameModel(meshes);
      framed = true;
      redraw();
    };
    canvas.addEventListener('dblclick', reframe);
    byId('frame').addEventListener('click', reframe);

    // The list: a click picks an entry; up and down step through the shown ones.
    list.addEventListener('click', (event) => {
      const item = event.target.closest('li.entry');
      if (item) select(entries[Number(item.dataset.entry)]);
    });
    document.addEventListener('keydown', (event) => {
      if (event.altKey || event.ctrlKey || event.metaKey) return;
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        step(event.key === 'ArrowDown' ? 1 : -1);
      } else if ((event.key === 'f' || event.key === 'F') && document.activeElement !== filter) {
        reframe();
      }
    });
    window.addEventListener('hashchange', () => select(entryFromAddress(), { keepHash: true }));
    new ResizeObserver(() => (framed ? reframe() : redraw())).observe(canvas);

    for (const mesh of meshes) uploadMesh(gl, mesh);
    frameModel(meshes);
    const anyColours = meshes.some((m) => m.saved);
    select(entryFromAddress() || (anyColours ? saved : entries.find((e) => e.kind === 'joint' && e.selectable)) || saved,
      { keepHash: true });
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
