// Expression attributes A * 2 + B and if(C = 'x', A, B) computed by each of their paths over n records
// (build/bench/expression_attribute_peer), beside DuckDB computing the same column on one thread with
// CREATE TABLE AS SELECT over the same data, in the same run. The data are the program's formulas of the
// record number r. Every result is checked: DuckDB's count of values, their sum and the sum of
// (value mod 1000003) * (r % 997 + 1) must equal ours. The ratio is our median time over DuckDB's.
//
//   node bench/peer/expression-attribute-vs-duckdb.mjs [--records 10000000] [--runs 5] [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { median, parseOptions, seconds } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  { records: '10000000', runs: '5', program: path.join(here, '../../build/bench/expression_attribute_peer') },
  'usage: expression-attribute-vs-duckdb.mjs [--records 10000000] [--runs 5] [--program PATH]',
);

// The program's data sets, as SQL over r; the constant set writes the literals the program uses.
const sets = {
  constant: { a: '7', b: '3', c: "'x'" },
  table: { a: 'r % 1000', b: '(r // 1000) % 100', c: "CASE WHEN r % 3 = 0 THEN 'x' ELSE 'y' END" },
  hashmap: { a: 'r % 100000', b: '(r * 13) % 1009', c: "CASE WHEN r % 3 = 0 THEN 'x' ELSE 'y' END" },
  perrecord: { a: 'r', b: '(r * 7) % 1000003', c: "CASE WHEN r % 3 = 0 THEN 'x' ELSE 'y' END" },
};
const expressions = ['a * 2 + b', "CASE WHEN c = 'x' THEN a ELSE b END"];

const ours = spawnSync(options.program, ['--records', options.records, '--rounds', options.runs], {
  encoding: 'utf8',
  maxBuffer: 1 << 26,
});
process.stderr.write(ours.stderr);
if (ours.status !== 0) process.exit(1);
const rows = ours.stdout.trim().split('\n').map((line) => JSON.parse(line));

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
const one = async (query) => (await connection.runAndReadAll(query)).getRows()[0];
let failed = false;
for (const row of rows) {
  const set = sets[row.set];
  await connection.run(
    `CREATE OR REPLACE TABLE t AS SELECT r, ${set.a} AS a, ${set.b} AS b, ${set.c} AS c FROM range(${row.records}) tbl(r)`);
  const query = `CREATE OR REPLACE TABLE res AS SELECT r, ${expressions[row.expression]} AS v FROM t`;
  await connection.run(query);
  const times = [];
  for (let round = 0; round < row.seconds.length; ++round) {
    const start = process.hrtime.bigint();
    await connection.run(query);
    times.push(seconds(start));
  }
  const [count, sum, weighted] = await one(
    'SELECT count(v), sum(v)::BIGINT, sum((v % 1000003) * (r % 997 + 1))::BIGINT FROM res');
  const same = Number(count) === row.count && BigInt(sum) === BigInt(row.sum) && BigInt(weighted) === BigInt(row.weighted);
  if (!same) {
    console.error(`${row.set} ${row.expression}: DuckDB ${count} ${sum} ${weighted}, ours ${row.count} ${row.sum} ${row.weighted}`);
    failed = true;
  }
  row.duckdb = median(times);
  row.ours = median(row.seconds);
}
connection.closeSync();
instance.closeSync();
if (failed) process.exit(1);

console.log(`expression attributes, one thread; DuckDB ${version}; median seconds of ${options.runs} rounds`);
const header = ['set', 'expression', 'path', 'records', 'ours s', 'DuckDB s', 'ours/DuckDB'];
const table = rows.map((r) => [
  r.set,
  r.expression === 0 ? 'A * 2 + B' : "if(C = 'x', A, B)",
  r.path.replace('Calculate expression ', '').replace('Calculate ', ''),
  String(r.records),
  r.ours.toFixed(4),
  r.duckdb.toFixed(4),
  (r.ours / r.duckdb).toFixed(2),
]);
const widths = header.map((h, c) => Math.max(h.length, ...table.map((row) => row[c].length)));
for (const row of [header, ...table]) console.log(row.map((cell, c) => cell.padEnd(widths[c])).join('  '));
