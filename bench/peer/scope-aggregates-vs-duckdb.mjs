// Aggregates over the records of each node of a level tree by G: ours from kiv_scope_aggregate_peer
// (the Kiv expression evaluated at every G node of the built tree; the tree build outside the timer) and
// DuckDB's GROUP BY g on one thread over the same data (the table made outside the timer, only the query
// timed), in the same run. Two benchmarks: the scope aggregates sum(records.A) and
// count(filter(records, B = 'x')), and the optimized loops, each aggregate through the node
// internal_optimized_agg and through the plain loop (nooptimize), beside DuckDB's filtered GROUP BY.
// DuckDB makes the data from the program's formula (bits 12 to 31 of the record number times an odd
// multiplier, modulo the column's number of codes); the untimed run and every timed round of DuckDB are
// checked per G against our per-node results. Round i of DuckDB pairs with round i of ours: ratios (our
// time over DuckDB's) are the median of the paired rounds, with min and max.
//
//   node bench/peer/scope-aggregates-vs-duckdb.mjs [--records 10000000] [--runs 5] [--expressions 0,1,...]
//        [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { median, parseOptions, scratchFolder, seconds } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const defaults = {
  records: '10000000',
  runs: '5',
  expressions: '',
  program: path.join(here, '../../build/bench/kiv_scope_aggregate_peer'),
};
const usage = 'usage: scope-aggregates-vs-duckdb.mjs [--records 10000000] [--runs 5] [--expressions 0,1,...] ' +
  '[--program PATH]';
const options = parseOptions(defaults, usage);
// The optimized loop's goal against DuckDB.
const target = 0.7;

const { folder, fail } = scratchFolder('scope-aggregates-');

const stem = path.join(folder, 'nodes');
const args = ['--records', options.records, '--rounds', options.runs, '--json', stem];
if (options.expressions !== '') args.push('--expressions', options.expressions);
const ours = spawnSync(options.program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
if (ours.status !== 0) fail(`kiv_scope_aggregate_peer failed (${ours.status ?? ours.signal})`);
const result = JSON.parse(fs.readFileSync(`${stem}.json`, 'utf8'));
const setup = ours.stdout.split('\n')[0];

// The program's formula, column k of record r.
const multipliers = [2654435761n, 2246822519n, 3266489917n];
const mixed = (k, codes) => `((((r * ${multipliers[k]}) % 4294967296) >> 12) % ${codes})`;
const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
await connection.run('SET threads = 1');
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
const loadStart = process.hrtime.bigint();
await connection.run(
  `CREATE TABLE t AS SELECT CAST(${mixed(0, 10000)} AS INTEGER) AS a, CAST(${mixed(1, 1000)} AS INTEGER) AS g,
     ['u', 'v', 'w', 'x', 'y'][${mixed(2, 5)} + 1] AS b
   FROM range(${result.records}) AS records(r)`);
const load = seconds(loadStart);

const text = (value) => (value === null ? 'null' : String(value));
// Runs the GROUP BY and checks every group against our node of that G.
async function duckdbRun(e) {
  const start = process.hrtime.bigint();
  const rows = (await connection.runAndReadAll(`SELECT g, ${e.sql} AS v FROM t GROUP BY g`)).getRows();
  const time = seconds(start);
  const peer = new Map(rows.map(([g, v]) => [Number(g), text(v)]));
  if (peer.size !== e.nodes.length) fail(`${e.kiv}: ${e.nodes.length} G nodes, DuckDB ${peer.size} groups`);
  for (const [g, v] of e.nodes)
    if (peer.get(g) !== text(v)) fail(`${e.kiv}: G ${g} gives ${text(v)}, DuckDB ${peer.get(g) ?? 'no group'}`);
  return time;
}

const rows = [];
for (const e of result.expressions) {
  if (e.skipped !== undefined) {
    rows.push(e);
    continue;
  }
  await duckdbRun(e);
  const duckdb = [];
  for (let round = 0; round < e.seconds.length; ++round) duckdb.push(await duckdbRun(e));
  rows.push({ ...e, duckdb, ratios: e.seconds.map((t, round) => t / duckdb[round]) });
}
connection.closeSync();
instance.closeSync();
fs.rmSync(folder, { recursive: true, force: true });

console.log(`${setup}; DuckDB ${version}, table made in ${load.toFixed(2)} s (untimed)`);
console.log('one thread each; ours times the evaluation at every G node of the built tree (the tree build is');
console.log('outside the timer), DuckDB the GROUP BY query alone (the load is outside the timer); median');
console.log('seconds; ratios are our time over DuckDB\'s, the median of paired rounds [min, max];');
console.log(`peak memory of our program ${result.peakRssMB.toFixed(0)} MB`);
const range = (r) => `${median(r).toFixed(2)} [${Math.min(...r).toFixed(2)}, ${Math.max(...r).toFixed(2)}]`;
const titles = { scope: 'scope aggregates', optimized: `optimized loops (target: the optimized node at most ${target}x)` };
for (const benchmark of ['scope', 'optimized']) {
  const chosen = rows.filter((r) => r.benchmark === benchmark);
  if (chosen.length === 0) continue;
  console.log(`\n${titles[benchmark]}`);
  const header = ['expression', 'DuckDB aggregate', 'ours', 'DuckDB', 'ours/DuckDB', 'target'];
  const goal = (r) => {
    if (!r.kiv.startsWith('internal_optimized_agg') || r.skipped !== undefined) return '';
    return median(r.ratios) <= target ? 'met' : 'missed';
  };
  const table = chosen.map((r) => [
    r.kiv, r.sql, ...(r.skipped !== undefined ? ['skipped', '', r.skipped]
      : [median(r.seconds).toFixed(4), median(r.duckdb).toFixed(4), range(r.ratios)]), goal(r)]);
  const widths = header.map((h, c) => Math.max(h.length, ...table.map((row) => row[c].length)));
  for (const row of [header, ...table])
    console.log(row.map((cell, c) => (c < 2 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join('  ').trimEnd());
  const bare = (text) => text.replace(/\s/g, '');
  for (const r of chosen.filter((r) => r.runsAs !== undefined && bare(r.runsAs) !== bare(r.kiv)))
    console.log(`  ${r.kiv} runs as ${r.runsAs}`);
}
