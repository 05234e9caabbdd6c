// Expression attributes A * 2 + B and if(C = 'x', A, B) computed by each of their paths over n records
// (build/bench/expression_attribute_peer), beside DuckDB computing the same column on one thread with
// CREATE TABLE AS SELECT over the same data, in the same run, a round of ours and a round of DuckDB's
// alternating. The data are the program's formulas of the record number r. Every result is checked:
// DuckDB's count of values, their sum and the sum of (value mod 1000003) * (r % 997 + 1) must equal
// ours. Each side's best and median, and the ratio: the median of the paired rounds' ratios (ours over
// DuckDB's) with their min and max; none for the constant set, which ours stores as one value while
// DuckDB writes every row. Ours is the computed round (the program takes the attribute's stored output
// away first and fails when the round loaded one); beside it the median of the program's bare loop over
// the same columns and, not compared with DuckDB, the round answered by the stored output (an older
// program that answers only one figure shows "-" for both).
//
//   node bench/peer/expression-attribute-vs-duckdb.mjs [--records 10000000] [--runs 5] [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { median, pairRounds, parseOptions, ratioRange, seconds, startPaired } from './peer-common.mjs';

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

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
const one = async (query) => (await connection.runAndReadAll(query)).getRows()[0];
const ours = startPaired(options.program, ['--records', options.records]);
const cases = Object.keys(sets).length * expressions.length;
const rows = [];
let failed = false;
for (let c = 0; c < cases; ++c) {
  const row = await ours.json();
  const set = sets[row.set];
  await connection.run(
    `CREATE OR REPLACE TABLE t AS SELECT r, ${set.a} AS a, ${set.b} AS b, ${set.c} AS c FROM range(${row.records}) tbl(r)`);
  const query = `CREATE OR REPLACE TABLE res AS SELECT r, ${expressions[row.expression]} AS v FROM t`;
  await connection.run(query);
  row.stored = [];
  row.bare = [];
  Object.assign(row, await pairRounds(Number(options.runs), async () => {
    const [computed, stored, bare] = (await ours.roundLine()).split(' ').map(Number);
    if (stored !== undefined) row.stored.push(stored);
    if (bare !== undefined) row.bare.push(bare);
    return computed;
  }, async () => {
    const start = process.hrtime.bigint();
    await connection.run(query);
    return seconds(start);
  }));
  ours.next();
  const [count, sum, weighted] = await one(
    'SELECT count(v), sum(v)::BIGINT, sum((v % 1000003) * (r % 997 + 1))::BIGINT FROM res');
  const same = Number(count) === row.count && BigInt(sum) === BigInt(row.sum) && BigInt(weighted) === BigInt(row.weighted);
  if (!same) {
    console.error(`${row.set} ${row.expression}: DuckDB ${count} ${sum} ${weighted}, ours ${row.count} ${row.sum} ${row.weighted}`);
    failed = true;
  }
  rows.push(row);
}
await ours.end();
connection.closeSync();
instance.closeSync();
if (failed) process.exit(1);

console.log(`expression attributes, one thread; DuckDB ${version}; seconds of ${options.runs} rounds, ours and ` +
  "DuckDB's alternating; the ratio is the median of the paired rounds' [min-max]");
const header = ['set', 'expression', 'path', 'records', 'ours best', 'ours median', 'DuckDB best', 'DuckDB median',
  'ours/DuckDB', 'bare loop median', 'stored output best', 'stored output median'];
const figure = (figures, pick) => (figures.length ? pick(figures).toFixed(4) : '-');
const table = rows.map((r) => [
  r.set,
  r.expression === 0 ? 'A * 2 + B' : "if(C = 'x', A, B)",
  r.path.replace('Calculate expression ', '').replace('Calculate ', ''),
  String(r.records),
  Math.min(...r.ours).toFixed(4),
  median(r.ours).toFixed(4),
  Math.min(...r.peer).toFixed(4),
  median(r.peer).toFixed(4),
  // A constant expression is stored as its one value, while DuckDB writes every row: no like for like.
  r.set === 'constant' ? 'not compared (ours stores one value)' : ratioRange(r.ratios),
  figure(r.bare, median),
  figure(r.stored, (f) => Math.min(...f)),
  figure(r.stored, median),
]);
const widths = header.map((h, c) => Math.max(h.length, ...table.map((row) => row[c].length)));
for (const row of [header, ...table]) console.log(row.map((cell, c) => cell.padEnd(widths[c])).join('  '));
