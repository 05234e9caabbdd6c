// A process filter's change ("A directly followed by B") on the synthetic event log of the
// process-mining comparison (100 activities, Markov transitions; 10 million events by default),
// beside DuckDB on one thread (SET threads = 1), in the same run. Our side (the process-mining peer
// program) sets the filter's condition through the viewer's requests and answers the number of
// events that stay visible in the table and the sum of their record numbers; DuckDB answers the same
// count and sum. Two kinds of change, paired round by round:
//   first  the filter's first change: the event log mined again inside the timer, beside DuckDB's
//          LEAD(act) OVER (PARTITION BY case ORDER BY time) over the events and a semi-join of the
//          cases that hold the pair;
//   later  a change of activities with the mining kept, beside DuckDB answering from a per-case
//          directly-follows table (CREATE TABLE pairs AS SELECT case, act, LEAD(act) ..., made before
//          timing) with a semi-join.
// Both compute in every round: before the first change our program takes the data cache's stored
// outputs away, and every later change is to a pair no earlier round had (A followed by A + 1); it
// fails when a round loaded a stored output of the filtered records or left them uncomputed, or when a
// later change mined again. A third row is the stored output: after a change to A followed by A + 2,
// the change undone, back to A followed by A + 1, answered by the outputs that change stored (not
// paired with DuckDB's query). Figures are medians; ratios are medians of each round's ratios, with their
// min and max. Every count and sum of ours, the stored output's too, is checked against DuckDB's.
//
//   node bench/peer/process-filter-vs-duckdb.mjs [--runs N] [--events MILLIONS] [--program PATH]
// (scripts/install-bench-peers installs DuckDB; the program is built with the tree.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = { runs: 5, events: '10', program: path.join(here, '../../build/bench/process_mining_peer') };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || i + 1 >= process.argv.length) {
    console.error('usage: process-filter-vs-duckdb.mjs [--runs N] [--events MILLIONS] [--program PATH]');
    process.exit(2);
  }
  options[name] = process.argv[i + 1];
}
const runs = Number(options.runs);
const events = Math.round(Number(options.events) * 1_000_000);

const median = (figures) => {
  const s = [...figures].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ratio = (figures) =>
  `${median(figures).toFixed(2)} (${Math.min(...figures).toFixed(2)}-${Math.max(...figures).toFixed(2)})`;
const milliseconds = (start) => Number(process.hrtime.bigint() - start) / 1e6;

function startOurs(file) {
  const child = spawn(options.program, [String(events), 'case', file], { stdio: ['pipe', 'pipe', 'pipe'] });
  // The program's own log lines are left out; a failed check of its rounds is shown.
  createInterface({ input: child.stderr }).on('line', (line) => {
    if (line.startsWith('check failed')) console.error(line);
  });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`${options.program} ended early`);
    return value.split(' ');
  };
  return {
    ready: next(),
    run: async (request) => {
      child.stdin.write(`${request}\n`);
      const [ms, count, sum] = await next();
      return { ms: Number(ms), count: BigInt(count), sum: BigInt(sum) };
    },
    end: () => new Promise((resolve) => {
      child.on('close', resolve);
      child.stdin.end();
    }),
  };
}

// The events of the cases in which A is directly followed by B: their count and the sum of their
// record numbers.
const firstQuery = (a, b) =>
  'SELECT count(*), sum(rec) FROM ev WHERE case_id IN (SELECT case_id FROM (SELECT case_id, act, ' +
  `LEAD(act) OVER (PARTITION BY case_id ORDER BY ts, rec) AS nxt FROM ev) WHERE act = ${a} AND nxt = ${b})`;
const laterQuery = (a, b) =>
  `SELECT count(*), sum(rec) FROM ev SEMI JOIN (SELECT case_id FROM pairs WHERE act = ${a} AND nxt = ${b}) p ` +
  'ON ev.case_id = p.case_id';

let mismatches = 0;
const dir = mkdtempSync(path.join(tmpdir(), 'process-filter-peer-'));
try {
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
  const file = path.join(dir, 'log.csv');
  const ours = startOurs(file);
  const loaded = Number((await ours.ready)[0]);
  await connection.run(
    `CREATE TABLE ev AS SELECT * FROM read_csv('${file}', header = false, ` +
      "columns = {'rec': 'INTEGER', 'case_id': 'INTEGER', 'act': 'INTEGER', 'ts': 'INTEGER', 'cb': 'INTEGER'})",
  );
  rmSync(file);
  await connection.run(
    'CREATE TABLE pairs AS SELECT case_id, act, LEAD(act) OVER (PARTITION BY case_id ORDER BY ts, rec) AS nxt FROM ev',
  );
  const cases = Number((await connection.runAndReadAll('SELECT count(DISTINCT case_id) FROM ev')).getRows()[0][0]);
  await connection.run('SET threads = 1');
  const duck = async (sql) => {
    const start = process.hrtime.bigint();
    const reader = await connection.runAndReadAll(sql);
    const ms = milliseconds(start);
    const [count, sum] = reader.getRows()[0];
    return { ms, count: BigInt(count), sum: BigInt(sum ?? 0) };
  };
  const check = (kind, round, a, b, mine, theirs) => {
    if (mine.count === theirs.count && mine.sum === theirs.sum) return;
    ++mismatches;
    console.error(`${kind} round ${round} (${a} -> ${b}): ours ${mine.count}/${mine.sum}, ` +
      `DuckDB ${theirs.count}/${theirs.sum}`);
  };
  // One untimed run of each, so that both sides have the filter and the queries prepared.
  check('first', 'untimed', 0, 1, await ours.run('pfilter first 0 1'), await duck(firstQuery(0, 1)));
  const first = { ours: [], duck: [], ratio: [] };
  const later = { ours: [], duck: [], ratio: [] };
  const stored = [];
  for (let i = 0; i < runs; ++i) {
    const o1 = await ours.run('pfilter first 0 1');
    const d1 = await duck(firstQuery(0, 1));
    check('first', i + 1, 0, 1, o1, d1);
    first.ours.push(o1.ms);
    first.duck.push(d1.ms);
    first.ratio.push(o1.ms / d1.ms);
    const [a, b] = [i + 1, i + 2];
    const o2 = await ours.run(`pfilter later ${a} ${b}`);
    const d2 = await duck(laterQuery(a, b));
    check('later', i + 1, a, b, o2, d2);
    later.ours.push(o2.ms);
    later.duck.push(d2.ms);
    later.ratio.push(o2.ms / d2.ms);
    const o3 = await ours.run(`pfilter later ${a} ${b + 1}`);
    check('later', `${i + 1} (between)`, a, b + 1, o3, await duck(laterQuery(a, b + 1)));
    const o4 = await ours.run(`pfilter later-stored ${a} ${b}`);
    check('later', `${i + 1} (stored output)`, a, b, o4, d2);
    stored.push(o4.ms);
  }
  await ours.end();
  connection.closeSync();
  instance.closeSync();
  console.log(`one thread; DuckDB ${version}; ${loaded} events, ${cases} cases; medians of ${runs} rounds, ms`);
  console.log('change                          ours   DuckDB  ours/DuckDB (min-max)');
  const row = (name, r) =>
    console.log(`${name.padEnd(30)}${median(r.ours).toFixed(0).padStart(6)}${median(r.duck).toFixed(0).padStart(9)}  ` +
      ratio(r.ratio));
  row('first (mining included)', first);
  row('later (mining kept)', later);
  console.log(`${'later undone, stored output'.padEnd(30)}${median(stored).toFixed(1).padStart(6)}`);
  console.log(mismatches === 0 ? 'every count and sum of ours equals DuckDB\'s' : `${mismatches} rounds differ from DuckDB`);
  if (mismatches !== 0) process.exitCode = 1;
} finally {
  rmSync(dir, { recursive: true, force: true });
}
