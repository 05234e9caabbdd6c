// The values of a two-level stacked bar chart (build/bench/native_chart_values_peer: A on the axis with 1,000
// values, B as the column attribute with 20, the sum of X as bar size; each round from a fresh values item,
// its stored outputs taken away first), beside DuckDB computing SELECT a, b, sum(x) ... GROUP BY a, b into a
// table on one thread over the same records, in the same run. The data are the program's formulas of the
// record number r: a = (r * 7919) % 1000, b = (r // 1000) % 20, x = (r * 31) % 100. The program checks its
// chart against plain sums; here every group of the chart must equal DuckDB's. A round of ours and a round of
// DuckDB's alternate; each side's best and median, and the ratio: the median of the paired rounds' ratios
// (ours over DuckDB's) with their min and max; the target is at most 1.0. Beside them the median of the
// program's bare loop over the same columns and, not compared with DuckDB, the rounds answered by the stored
// output (an older program that answers only one figure shows "-" for both).
//
//   node bench/peer/native-chart-vs-duckdb.mjs [--records 10000000] [--runs 5] [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bestMedian, median, pairRounds, parseOptions, ratioRange, seconds, startPaired } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  { records: '10000000', runs: '5', program: path.join(here, '../../build/bench/native_chart_values_peer') },
  'usage: native-chart-vs-duckdb.mjs [--records 10000000] [--runs 5] [--program PATH]',
);
const target = 1.0;
const bValues = 20;

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
console.log(`stacked bar chart values (1,000 x 20, sum), one thread; DuckDB ${version} GROUP BY a, b; seconds of ` +
  `${options.runs} rounds, ours and DuckDB's alternating; the ratio is the median of the paired rounds' [min-max]`);
const ours = startPaired(options.program, ['--records', options.records]);
const row = await ours.json();
await connection.run(
  `CREATE OR REPLACE TABLE t AS SELECT (r * 7919) % 1000 AS a, (r // 1000) % ${bValues} AS b, (r * 31) % 100 AS x ` +
  `FROM range(${row.records}) tbl(r)`);
const query = 'CREATE OR REPLACE TABLE res AS SELECT a, b, sum(x) AS s FROM t GROUP BY a, b';
await connection.run(query);
const stored = [];
const bare = [];
const paired = await pairRounds(Number(options.runs), async () => {
  const [computed, fromStore, plain] = (await ours.roundLine()).split(' ').map(Number);
  if (fromStore !== undefined) stored.push(fromStore);
  if (plain !== undefined) bare.push(plain);
  return computed;
}, async () => {
  const start = process.hrtime.bigint();
  await connection.run(query);
  return seconds(start);
});
await ours.end();
const groups = (await connection.runAndReadAll('SELECT a, b, s::BIGINT FROM res')).getRows();
let failed = groups.length !== row.groups;
if (failed) console.error(`DuckDB has ${groups.length} groups, ours ${row.groups}`);
for (const [a, b, s] of groups) {
  const mine = row.sums[Number(a) * bValues + Number(b)];
  if (mine !== Number(s)) {
    console.error(`group (${a}, ${b}): DuckDB ${s}, ours ${mine}`);
    failed = true;
    break;
  }
}
if (!failed) {
  console.log(`records ${row.records}  groups ${row.groups}  ours ${bestMedian(paired.ours)} s  DuckDB ` +
    `${bestMedian(paired.peer)} s  ours/DuckDB ${ratioRange(paired.ratios)} (target ${target.toFixed(1)}x)  ` +
    'checked: every group');
  console.log(`  bare loop median ${bare.length ? median(bare).toFixed(4) : '-'} s  stored output ` +
    `${stored.length ? bestMedian(stored) : '-'} s (not compared)`);
}
connection.closeSync();
instance.closeSync();
if (failed) process.exit(1);
