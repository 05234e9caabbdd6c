// Aggregates over the records of each node of a level tree by G: ours from kiv_scope_aggregate_peer
// (the Kiv expression evaluated at every G node of the built tree; the tree build outside the timer) and
// DuckDB's GROUP BY g on one thread over the same data (the table made outside the timer, only the query
// timed), in the same run, for each record count. Two benchmarks: the aggregates as a user writes them
// (sum(records.A), count(filter(records, B = 'x')), sum(filter(records, B = 'x').A) and
// count(unique(records.A))), each reported with whether the optimizer rewrote it, and the optimized loops,
// each aggregate through the node internal_optimized_agg and through the plain loop (nooptimize), beside
// DuckDB's filtered GROUP BY. Record counts above 10 million run the user forms only: a plain loop takes
// about a minute a round there. The table stays in memory at every count: no table of this tree is
// initialized from a native data file, and the file is read through its compressed container, which
// maps nothing. DuckDB makes the data from the program's formula (bits 12 to 31 of the record number
// times an odd multiplier, modulo the column's number of codes); the untimed run and every timed round of
// DuckDB are checked per G against our per-node results (the program checks each of its rounds against a
// plain loop over its columns). A round of ours and a round of DuckDB's alternate in the one run, round i
// of DuckDB's paired with round i of ours: ratios (our time over DuckDB's) are the median of the paired
// rounds, with min and max. Ours is handed the built tree by G, which DuckDB's GROUP BY makes inside its
// timer: each row's figure and its target use our time with the tree build's seconds added, the
// evaluation alone beside it. The bandwidth share is what the optimized pass reads (the bytes of the
// packed value-index arrays it reads, printed) over its median time, against the program's fastest
// plain one-thread read of the same bytes timed before each of its rounds.
//
//   node bench/peer/scope-aggregates-vs-duckdb.mjs [--records 10000000[,100000000]] [--runs 5]
//        [--expressions 0,1,...] [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { median, pairRounds, parseOptions, seconds, startPaired } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const defaults = {
  records: '10000000',
  runs: '5',
  expressions: '',
  program: path.join(here, '../../build/bench/kiv_scope_aggregate_peer'),
};
const usage = 'usage: scope-aggregates-vs-duckdb.mjs [--records 10000000[,100000000]] [--runs 5] ' +
  '[--expressions 0,1,...] [--program PATH]';
const options = parseOptions(defaults, usage);
// The optimized aggregation's goals: against DuckDB, and as a share of the read bandwidth.
const target = 0.7;
const bandwidthTarget = 0.4;
const largest = 10000000;

const fail = (message) => {
  console.error(message);
  process.exit(1);
};

// Our program for one record count, started; it prints its line on the data and the tree first.
function startOurs(records) {
  const args = ['--records', String(records)];
  if (options.expressions !== '') args.push('--expressions', options.expressions);
  else if (records > largest) args.push('--benchmark', 'user');
  return startPaired(options.program, args);
}

// The program's formula, column k of record r.
const multipliers = [2654435761n, 2246822519n, 3266489917n];
const mixed = (k, codes) => `((((r * ${multipliers[k]}) % 4294967296) >> 12) % ${codes})`;
let version;

const text = (value) => (value === null ? 'null' : String(value));
// Runs the GROUP BY and checks every group against our node of that G.
async function duckdbRun(connection, e) {
  const start = process.hrtime.bigint();
  const rows = (await connection.runAndReadAll(`SELECT g, ${e.sql} AS v FROM t GROUP BY g`)).getRows();
  const time = seconds(start);
  const peer = new Map(rows.map(([g, v]) => [Number(g), text(v)]));
  if (peer.size !== e.nodes.length) fail(`${e.kiv}: ${e.nodes.length} G nodes, DuckDB ${peer.size} groups`);
  for (const [g, v] of e.nodes)
    if (peer.get(g) !== text(v)) fail(`${e.kiv}: G ${g} gives ${text(v)}, DuckDB ${peer.get(g) ?? 'no group'}`);
  return time;
}

// For each count our program and a new DuckDB with the table of the same data, both closed before the
// next count, so that no two counts' data are held at once.
const rows = [];
const setups = [];
for (const records of options.records.split(',').map(Number)) {
  const ours = startOurs(records);
  const setup = await ours.line();
  const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
  const connection = await instance.connect();
  await connection.run('SET threads = 1');
  version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
  const loadStart = process.hrtime.bigint();
  await connection.run(
    `CREATE TABLE t AS SELECT CAST(${mixed(0, 10000)} AS INTEGER) AS a,
       CAST(${mixed(1, 1000)} AS INTEGER) AS g, ['u', 'v', 'w', 'x', 'y'][${mixed(2, 5)} + 1] AS b
     FROM range(${records}) AS records(r)`);
  const load = seconds(loadStart);
  // The program's expressions, each a JSON line, then the line of its peak memory.
  let e = await ours.json();
  for (; e.peakRssMB === undefined; e = await ours.json()) {
    const row = { ...e, records };
    if (e.skipped === undefined) {
      await duckdbRun(connection, e);
      const ourRound = async () => {
        const [time, bandwidth] = (await ours.roundLine()).split(' ').map(Number);
        row.bandwidths.push(bandwidth);
        return time;
      };
      row.bandwidths = [];
      const paired = await pairRounds(Number(options.runs), ourRound, () => duckdbRun(connection, e));
      ours.next();
      row.seconds = paired.ours;
      row.duckdb = paired.peer;
      row.ratios = paired.ratios;
      row.treeRatios = row.seconds.map((t, round) => (t + e.treeSeconds) / row.duckdb[round]);
      row.bandwidth = median(row.bandwidths);
    }
    rows.push(row);
  }
  const peakRssMB = e.peakRssMB;
  await ours.end();
  const duckdbMB = process.memoryUsage().rss / 1e6;
  connection.closeSync();
  instance.closeSync();
  setups.push(`${setup}; DuckDB's table made in ${load.toFixed(2)} s (untimed); peak memory of our program ` +
    `${peakRssMB.toFixed(0)} MB, of DuckDB's process ${duckdbMB.toFixed(0)} MB`);
}

console.log(`DuckDB ${version}`);
for (const setup of setups) console.log(setup);
console.log('one thread each; DuckDB times the GROUP BY query, which makes its groups inside its timer (the load');
console.log('is outside it), so the row\'s figure is ours with our tree build by G added (made once per count)');
console.log('beside it; "evaluation" is the evaluation at every G node of the built tree alone; median');
console.log('milliseconds; ratios are our time over DuckDB\'s, the median of paired rounds [min, max]; bandwidth is');
console.log('the share of the fastest plain one-thread read of the same bytes that the optimized pass reaches');
console.log('("read MB": its bytes)');
const range = (r) => `${median(r).toFixed(2)} [${Math.min(...r).toFixed(2)}, ${Math.max(...r).toFixed(2)}]`;
const titles = {
  user: `as a user writes them (targets: at most ${target}x DuckDB, at least ${bandwidthTarget * 100} % bandwidth)`,
  optimized: `optimized loops (target: the optimized node at most ${target}x)`,
};
const share = (r) => (r.rewritten ? r.readBytes / median(r.seconds) / r.bandwidth : undefined);
for (const benchmark of ['user', 'optimized']) {
  const chosen = rows.filter((r) => r.benchmark === benchmark);
  if (chosen.length === 0) continue;
  console.log(`\n${titles[benchmark]}`);
  const header = ['expression', 'records', 'DuckDB aggregate', 'ours+tree ms', 'DuckDB ms', '(ours+tree)/DuckDB',
    'evaluation ms', 'evaluation/DuckDB', 'read MB', 'bandwidth %', 'rewritten', 'target'];
  const goal = (r) => {
    if (!r.rewritten || r.skipped !== undefined) return '';
    const met = median(r.treeRatios) <= target && (benchmark !== 'user' || share(r) >= bandwidthTarget);
    return met ? 'met' : 'missed';
  };
  const table = chosen.map((r) => [
    r.kiv, String(r.records), r.sql, ...(r.skipped !== undefined ? ['skipped', '', r.skipped, '', '', '', '', '']
      : [((median(r.seconds) + r.treeSeconds) * 1000).toFixed(1), (median(r.duckdb) * 1000).toFixed(1),
        range(r.treeRatios), (median(r.seconds) * 1000).toFixed(1), range(r.ratios),
        r.rewritten ? (r.readBytes / 1e6).toFixed(1) : '', r.rewritten ? (share(r) * 100).toFixed(1) : '',
        r.rewritten ? 'yes' : 'no']), goal(r)]);
  const widths = header.map((h, c) => Math.max(h.length, ...table.map((row) => row[c].length)));
  const left = [0, 2];
  for (const row of [header, ...table])
    console.log(row.map((cell, c) => (left.includes(c) ? cell.padEnd(widths[c]) : cell.padStart(widths[c])))
      .join('  ').trimEnd());
  const bare = (text) => text.replace(/\s/g, '');
  const shown = new Set();
  for (const r of chosen.filter((r) => r.runsAs !== undefined && bare(r.runsAs) !== bare(r.kiv))) {
    if (shown.has(r.kiv)) continue;
    shown.add(r.kiv);
    console.log(`  ${r.kiv} runs as ${r.runsAs}`);
  }
}
