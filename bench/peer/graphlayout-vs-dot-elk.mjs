// The whole layout of generated process graphs of 50, 200 and 1,000 activities (2 to 4
// successors each) by our stable layout, beside Graphviz dot (-Tplain, run as a program as the
// product runs it) and elkjs's layered algorithm, on the same graphs in the same run: vertical
// and horizontal, splines and polylines. Our program generates the log, derives the constraints
// and times the derivation and the layout (ours is given both with and without the derivation);
// dot is timed around its process, less the median start of a dot process on an empty graph
// (timed once in every round, so that a single slow start does not count); elkjs around layout(). Every peer runs each setting once untimed first; then
// RUNS rounds run all of them one after another, and each ratio is the median over the rounds of
// the ratio within a round, with its minimum and maximum. Every drawing is measured the same way
// here: weighted crossings (each crossing of two edges that share no node counts the smaller of
// their weights, the weight being the layout's round((value + 2) * 2)) and the total drawn edge
// length, in drawing units (dot's inches at 96 units per inch); every peer must draw every edge
// and give the same drawing in every round. Each of our settings prints the hash of its exact
// geometry; with --baseline another build of our program (e.g. the one before a change) lays the
// same graphs out once and must give the same hashes and ordering crossings.
//
//   node bench/peer/graphlayout-vs-dot-elk.mjs [--runs N] [--sizes 50,200,1000] [--program PATH] [--baseline PATH]
// (scripts/bench-peers builds the program and installs elkjs first.)

import { execFileSync, spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ELK from 'elkjs/lib/elk.bundled.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = {
  runs: 5, sizes: '50,200,1000', program: path.join(here, '../../build/bench/graph_layout_peer'), baseline: '',
};
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || i + 1 >= process.argv.length) {
    console.error('usage: graphlayout-vs-dot-elk.mjs [--runs N] [--sizes 50,200,1000] [--program PATH] [--baseline PATH]');
    process.exit(2);
  }
  options[name] = process.argv[i + 1];
}
const runs = Number(options.runs);
const sizes = options.sizes.split(',').map(Number);

const median = (figures) => {
  const s = [...figures].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;
const weightOf = (value) => Math.min(Math.round((value + 2) * 2), 1000000);

// A cubic Bezier control polygon (1 + 3k points) sampled into a polyline.
function sampleBezier(points) {
  const out = [points[0]];
  for (let i = 0; i + 3 < points.length; i += 3) {
    const [p0, p1, p2, p3] = points.slice(i, i + 4);
    for (let s = 1; s <= 8; ++s) {
      const t = s / 8, u = 1 - t;
      out.push([
        u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
        u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1],
      ]);
    }
  }
  return out;
}

function properIntersection(a, b, c, d) {
  const cross = (o, p, q) => (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0]);
  const d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// drawn: [{tail, head, weight, line: [[x, y], ...]}]
function measure(drawn) {
  let length = 0;
  const segments = [];
  drawn.forEach((edge, e) => {
    for (let i = 0; i + 1 < edge.line.length; ++i) {
      const a = edge.line[i], b = edge.line[i + 1];
      length += Math.hypot(b[0] - a[0], b[1] - a[1]);
      segments.push({ e, a, b });
    }
  });
  const cell = 40;
  const grid = new Map();
  segments.forEach((s, index) => {
    const x0 = Math.floor(Math.min(s.a[0], s.b[0]) / cell), x1 = Math.floor(Math.max(s.a[0], s.b[0]) / cell);
    const y0 = Math.floor(Math.min(s.a[1], s.b[1]) / cell), y1 = Math.floor(Math.max(s.a[1], s.b[1]) / cell);
    for (let x = x0; x <= x1; ++x)
      for (let y = y0; y <= y1; ++y) {
        const key = x * 1000003 + y;
        if (!grid.has(key)) grid.set(key, []);
        grid.get(key).push(index);
      }
  });
  const seen = new Set();
  let crossings = 0;
  for (const list of grid.values()) {
    for (let i = 0; i < list.length; ++i)
      for (let j = i + 1; j < list.length; ++j) {
        const s = segments[list[i]], t = segments[list[j]];
        if (s.e === t.e) continue;
        const es = drawn[s.e], et = drawn[t.e];
        if (es.tail === et.tail || es.tail === et.head || es.head === et.tail || es.head === et.head) continue;
        const key = list[i] < list[j] ? list[i] * 1e7 + list[j] : list[j] * 1e7 + list[i];
        if (seen.has(key)) continue;
        seen.add(key);
        if (properIntersection(s.a, s.b, t.a, t.b)) crossings += Math.min(es.weight, et.weight);
      }
  }
  return { crossings, length };
}

function dotText(graph, horizontal, polylines) {
  const lines = [`digraph G {`, `rankdir=${horizontal ? 'LR' : 'TB'};`, `splines=${polylines ? 'polyline' : 'spline'};`,
    'node [shape=box, fixedsize=true, label=""];'];
  for (const [id, w, h] of graph.nodes) lines.push(`n${id} [width=${(w / 96).toFixed(4)}, height=${(h / 96).toFixed(4)}];`);
  for (const [t, h, v] of graph.edges) lines.push(`n${t} -> n${h} [weight=${weightOf(v)}];`);
  lines.push('}');
  return lines.join('\n');
}

function timeDot(text) {
  const start = process.hrtime.bigint();
  const result = spawnSync('dot', ['-Tplain'], { input: text, maxBuffer: 1 << 28 });
  const elapsed = seconds(start);
  if (result.status !== 0) throw new Error(`dot failed: ${result.stderr}`);
  return { seconds: elapsed, output: result.stdout.toString() };
}

function dotDrawn(graph, output) {
  const weights = new Map(graph.edges.map(([t, h, v]) => [`${t},${h}`, weightOf(v)]));
  const drawn = [];
  let height = 0;
  for (const line of output.split('\n')) {
    const f = line.split(' ');
    if (f[0] === 'graph') height = Number(f[3]);
    if (f[0] !== 'edge') continue;
    const tail = Number(f[1].slice(1)), head = Number(f[2].slice(1)), n = Number(f[3]);
    const points = [];
    for (let i = 0; i < n; ++i) points.push([Number(f[4 + 2 * i]) * 96, (height - Number(f[5 + 2 * i])) * 96]);
    drawn.push({ tail, head, weight: weights.get(`${tail},${head}`), line: sampleBezier(points) });
  }
  return drawn;
}

function elkInput(graph, horizontal, polylines) {
  return {
    id: 'root',
    layoutOptions: {
      'elk.algorithm': 'layered',
      'elk.direction': horizontal ? 'RIGHT' : 'DOWN',
      'elk.edgeRouting': polylines ? 'POLYLINE' : 'SPLINES',
    },
    children: graph.nodes.map(([id, w, h]) => ({ id: `n${id}`, width: w, height: h })),
    edges: graph.edges.map(([t, h], i) => ({ id: `e${i}`, sources: [`n${t}`], targets: [`n${h}`] })),
  };
}

async function timeElk(elk, graph, horizontal, polylines) {
  const input = elkInput(graph, horizontal, polylines);
  const start = process.hrtime.bigint();
  const layout = await elk.layout(input);
  return { seconds: seconds(start), layout };
}

function elkDrawn(graph, layout) {
  return layout.edges.map((edge, i) => {
    const [t, h, v] = graph.edges[i];
    const line = [];
    for (const s of edge.sections ?? []) {
      line.push([s.startPoint.x, s.startPoint.y]);
      for (const b of s.bendPoints ?? []) line.push([b.x, b.y]);
      line.push([s.endPoint.x, s.endPoint.y]);
    }
    return { tail: t, head: h, weight: weightOf(v), line };
  });
}

function oursDrawn(graph, layout, polylines) {
  const weights = new Map(graph.edges.map(([t, h, v]) => [`${t},${h}`, weightOf(v)]));
  return layout.paths.map(([tail, head, flat]) => {
    const points = [];
    for (let i = 0; i + 1 < flat.length; i += 2) points.push([flat[i], flat[i + 1]]);
    const line = polylines || tail === head ? points : sampleBezier(points);
    return { tail, head, weight: weights.get(`${tail},${head}`), line };
  });
}

const ms = (s) => (s * 1000).toFixed(1);
const spread = (figures) => {
  const f = figures.map((x) => (Number.isFinite(x) ? x : NaN));
  return `${median(f).toFixed(2)} [${Math.min(...f).toFixed(2)}-${Math.max(...f).toFixed(2)}]`;
};
const drawsEveryEdge = (graph, drawn, who) => {
  const want = new Set(graph.edges.map(([t, h]) => `${t},${h}`));
  const got = new Set(drawn.filter((d) => d.line.length >= 2).map((d) => `${d.tail},${d.head}`));
  for (const key of want) if (!got.has(key)) throw new Error(`${who} did not draw edge ${key}`);
};
const runProgram = (program, size, runs) =>
  JSON.parse(execFileSync(program, [String(size), '1', String(runs)], { maxBuffer: 1 << 28 }).toString());
const runOurs = (size, runs) => runProgram(options.program, size, runs);
const sameDrawing = (layout) => JSON.stringify([layout.positions, layout.paths, layout.layoutHash]);

console.log('ratios: median [min-max] over paired rounds; dot net = dot less the median start of a dot process on an empty graph');
console.log('size | setting | ours ms (+ constraints) | dot ms (net, start) | elk ms | ours/dot | ours+constraints/dot | ours/elk | ' +
  'crossings ours/dot/elk | length ours/dot/elk (k units) | our phases ms');
const emptyDot = 'digraph G {}';
for (const size of sizes) {
  const warm = runOurs(size, 1);
  const graph = warm.graph;
  console.log(`# ${size} activities: ${warm.nodes} nodes, ${warm.edges} edges, ${warm.variations} variations`);
  const elk = new ELK();
  const settings = warm.layouts.map((layout) => ({
    name: layout.name, horizontal: layout.name.startsWith('horizontal'), polylines: layout.name.endsWith('polylines'),
    error: layout.error, drawing: sameDrawing(layout), rounds: [],
  }));
  if (options.baseline) {
    const base = runProgram(options.baseline, size, 1);
    for (const [i, s] of settings.entries()) {
      const b = base.layouts[i];
      if (b.name !== s.name || (b.error ?? '') !== (s.error ?? '')) throw new Error(`${s.name}: the baseline's settings differ`);
      if (s.error) continue;
      const layout = warm.layouts[i];
      if (b.layoutHash !== layout.layoutHash || b.orderCrossings !== layout.orderCrossings)
        throw new Error(`${s.name}: layout ${layout.layoutHash} (${layout.orderCrossings} crossings) differs from ` +
          `the baseline's ${b.layoutHash} (${b.orderCrossings} crossings)`);
    }
    console.log(`# ${size} activities: every layout equals the baseline's (${options.baseline})`);
  }
  for (const s of settings) {
    if (s.error) continue;
    s.dotText = dotText(graph, s.horizontal, s.polylines);
    timeDot(emptyDot);
    s.dotOutput = timeDot(s.dotText).output;
    s.elkLayout = (await timeElk(elk, graph, s.horizontal, s.polylines)).layout;
  }
  for (let round = 0; round < runs; ++round) {
    const ours = runOurs(size, 1);
    for (const [i, s] of settings.entries()) {
      if (s.error) continue;
      const layout = ours.layouts[i];
      if (layout.error || sameDrawing(layout) !== s.drawing) throw new Error(`${s.name}: our drawing changed between rounds`);
      const start = timeDot(emptyDot).seconds;
      const dot = timeDot(s.dotText);
      if (dot.output !== s.dotOutput) throw new Error(`${s.name}: dot's drawing changed between rounds`);
      const e = await timeElk(elk, graph, s.horizontal, s.polylines);
      s.rounds.push({ ours: layout.runs[0][0], derivation: layout.runs[0][1], dot: dot.seconds, start, elk: e.seconds });
      s.phases = layout.phases;
      s.layout = layout;
    }
  }
  for (const s of settings) {
    if (s.error) {
      console.log(`${size} | ${s.name} | failed: ${s.error}`);
      continue;
    }
    const oursDrawing = oursDrawn(graph, s.layout, s.polylines);
    const dotDrawing = dotDrawn(graph, s.dotOutput);
    const elkDrawing = elkDrawn(graph, s.elkLayout);
    drawsEveryEdge(graph, oursDrawing, 'ours');
    drawsEveryEdge(graph, dotDrawing, 'dot');
    drawsEveryEdge(graph, elkDrawing, 'elk');
    const mine = measure(oursDrawing), dot = measure(dotDrawing), el = measure(elkDrawing);
    const r = s.rounds;
    const start = median(settings.flatMap((t) => t.rounds.map((x) => x.start)));
    const net = (x) => Math.max(x.dot - start, 1e-6);
    const med = (f) => median(r.map(f));
    const phases = Object.entries(s.phases).map(([name, t]) => `${name} ${ms(t)}`).join(', ');
    console.log(`${size} | ${s.name} | ${ms(med((x) => x.ours))} (${ms(med((x) => x.ours + x.derivation))}) | ` +
      `${ms(med((x) => x.dot))} (${ms(med(net))}, ${ms(start)}) | ${ms(med((x) => x.elk))} | ` +
      `${spread(r.map((x) => x.ours / net(x)))} | ${spread(r.map((x) => (x.ours + x.derivation) / net(x)))} | ` +
      `${spread(r.map((x) => x.ours / x.elk))} | ${mine.crossings}/${dot.crossings}/${el.crossings} | ` +
      `${(mine.length / 1000).toFixed(1)}/${(dot.length / 1000).toFixed(1)}/${(el.length / 1000).toFixed(1)} | ` +
      `${phases}; ordering left ${s.layout.orderCrossings} weighted rank crossings; layout hash ${s.layout.layoutHash}`);
  }
}
