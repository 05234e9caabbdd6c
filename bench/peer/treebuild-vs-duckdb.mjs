// Building a level tree with count and sum sizes over n records: ours (TTree construction, BuildTree and
// CalculateSizes) and SQLite's GROUP BY per level from tree_build_peer, and DuckDB's GROUP BY ROLLUP on
// one thread over the same data, in the same run. DuckDB makes the data from the program's formula
// (bits 12 to 31 of the record number times an odd multiplier, per column); the checks show that both
// hold the same data. The program runs once per distinct count, so that its peak memory is its own.
// DuckDB materializes the groups, as our tree holds them; each run, an untimed one first, is checked per
// level of groups against ours: the number of groups, the sum of their sizes (sums in quarters) and the
// sum of the sizes weighted by the group's key. Round i of DuckDB pairs with round i of ours: ratios
// (our time over the peer's) are the median of the paired rounds, with min and max.
//
//   node bench/peer/treebuild-vs-duckdb.mjs [--records 10000000] [--distinct 1000,100000] [--runs N]
//        [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { median, parseOptions, seconds, startPaired } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const defaults = {
  records: '10000000',
  distinct: '1000,100000',
  runs: 5,
  program: path.join(here, '../../build/bench/tree_build_peer'),
};
const usage =
  'usage: treebuild-vs-duckdb.mjs [--records 10000000] [--distinct 1000,100000] [--runs N] [--program PATH]';
const options = parseOptions(defaults, usage);

const fail = (message) => {
  console.error(message);
  process.exit(1);
};

// The program's formula, column k of record r.
const multipliers = [2654435761n, 2246822519n, 3266489917n, 668265263n];
const mixed = (k) => `(((r * ${multipliers[k]}) % 4294967296) >> 12)`;
const keys = ['a', 'b', 'c'];
// The key of a group as the program weighs it: key values plus 1 as digits base 1000003, absent keys 0.
const weight = (columns) => {
  const digit = (c) => (columns.includes(c) ? `coalesce(CAST(${c} AS BIGINT) + 1, 0)` : '0');
  return `((${digit('a')} * 1000003 + ${digit('b')}) * 1000003 + ${digit('c')}) % 2147483647 + 1`;
};

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
await connection.run('SET threads = 1');
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];

// Runs the case's ROLLUP into g and checks g against our sums.
async function duckdbRun(c, timed) {
  const columns = keys.slice(0, c.levels);
  const size = c.size === 'sum' ? 'sum(amount)' : 'count(*)';
  await connection.run('DROP TABLE IF EXISTS g');
  const start = process.hrtime.bigint();
  await connection.run(
    `CREATE TEMP TABLE g AS SELECT ${columns.join(', ')}, ${size} AS v FROM t GROUP BY ROLLUP(${columns.join(', ')})`);
  const time = seconds(start);
  const whole = c.size === 'sum' ? 'CAST(round(v * 4) AS BIGINT)' : 'v';
  const level = columns.map((k) => `(${k} IS NOT NULL)::INTEGER`).join(' + ');
  const rows = (await connection.runAndReadAll(
    `SELECT ${level} AS level, count(*), sum(${whole}), sum(CAST(${weight(columns)} AS HUGEINT) * ${whole})
     FROM g GROUP BY level ORDER BY level`)).getRows();
  for (let d = 0; d <= c.levels; ++d) {
    const ours = [String(c.groups[d]), c.totals[d], c.weighted[d]];
    const peer = rows[d] === undefined ? ['none'] : rows[d].slice(1).map(String);
    if (Number(rows[d]?.[0]) !== d || peer.join() !== ours.join())
      fail(`${columns.join(',')} ${c.size}, groups of ${d} keys: ours ${ours.join(', ')}; DuckDB ${peer.join(', ')}`);
  }
  return timed ? time : 0;
}

const rows = [];
for (const distinct of options.distinct.split(',').map(Number)) {
  const ours = startPaired(options.program, ['--records', options.records, '--distinct', String(distinct), '--serve', '1']);
  const result = await ours.json();
  await connection.run(
    `CREATE OR REPLACE TABLE t AS SELECT CAST(${mixed(0)} % ${distinct} AS INTEGER) AS a,
       CAST(${mixed(1)} % ${distinct} AS INTEGER) AS b, CAST(${mixed(2)} % ${distinct} AS INTEGER) AS c,
       CAST(${mixed(3)} % 40000 AS DOUBLE) / 4 AS amount
     FROM range(${result.records}) AS records(r)`);
  for (const c of result.cases) {
    const duckdbCold = await duckdbRun(c, true);
    const figures = { seconds: [], construct: [], build: [], sizes: [], sqlite: [], allocations: [], duckdb: [] };
    for (let round = 0; round < options.runs; ++round) {
      const [total, construct, build, sizes, sqlite, allocations] = (await ours.roundLine()).split(' ').map(Number);
      Object.entries({ seconds: total, construct, build, sizes, sqlite, allocations })
        .forEach(([key, value]) => figures[key].push(value));
      figures.duckdb.push(await duckdbRun(c, true));
    }
    ours.next();
    const ratio = (peer) => figures.seconds.map((t, round) => t / peer[round]);
    rows.push({ ...c, ...figures, distinct, records: result.records, duckdbCold,
                oursOverSqlite: ratio(figures.sqlite), oursOverDuckdb: ratio(figures.duckdb) });
  }
  await ours.end();
  await connection.run('DROP TABLE IF EXISTS g');
  await connection.run('DROP TABLE t');
}
connection.closeSync();
instance.closeSync();

console.log(`tree build with sizes, one thread; SQLite in-process; DuckDB ${version}; median seconds;`);
console.log('ratios are our time over the peer\'s, the median of paired rounds [min, max]; our phases in seconds;');
console.log('cold: the first build of each side (ours over fresh arrays) and its ratio');
const header = ['tree', 'distinct', 'size', 'records', 'groups', 'cold', 'DuckDB cold', 'cold ratio', 'ours',
                'SQLite', 'DuckDB', 'ours/SQLite', 'ours/DuckDB', 'construct', 'build', 'sizes', 'allocs/rec', 'peak MB', 'tree MB'];
const range = (r) => `${median(r).toFixed(2)} [${Math.min(...r).toFixed(2)}, ${Math.max(...r).toFixed(2)}]`;
const table = rows.map((r) => [
  keys.slice(0, r.levels).join(',').toUpperCase(),
  String(r.distinct),
  r.size,
  String(r.records),
  String(r.groups[r.levels]),
  r.cold.toFixed(3),
  r.duckdbCold.toFixed(3),
  (r.cold / r.duckdbCold).toFixed(2),
  median(r.seconds).toFixed(3),
  median(r.sqlite).toFixed(3),
  median(r.duckdb).toFixed(3),
  range(r.oursOverSqlite),
  range(r.oursOverDuckdb),
  median(r.construct).toFixed(4),
  median(r.build).toFixed(3),
  median(r.sizes).toFixed(3),
  median(r.allocations).toFixed(4),
  r.peakRssMB.toFixed(0),
  r.treeMB.toFixed(0),
]);
const widths = header.map((h, c) => Math.max(h.length, ...table.map((row) => row[c].length)));
for (const row of [header, ...table]) console.log(row.map((cell, c) => cell.padStart(widths[c])).join('  '));
