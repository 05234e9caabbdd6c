// The aggregate attribute sum(records.Amount) per customer spread back over every record
// (build/bench/aggregate_attribute_peer, a whole initialization per round), beside DuckDB computing
// sum(Amount) OVER (PARTITION BY customer) into a table on one thread over the same data, in the same run.
// The data are the program's formulas of the record number r: customer = (r * 7919) % customers,
// amount = r % 1000. A round of ours and a round of DuckDB's alternate. Every result is checked: the
// program checks every record against a plain loop, and DuckDB's sum of the values and sum of
// value * (r % 997 + 1) must equal ours. Each side's best and median, and the ratio: the median of the
// paired rounds' ratios (ours over DuckDB's) with their min and max; the target is at most 1.0.
//
//   node bench/peer/aggregate-attribute-vs-duckdb.mjs [--records 10000000] [--customers 100000] [--runs 5]
//        [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bestMedian, pairRounds, parseOptions, ratioRange, seconds, startPaired } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  {
    records: '10000000',
    customers: '100000',
    runs: '5',
    program: path.join(here, '../../build/bench/aggregate_attribute_peer'),
  },
  'usage: aggregate-attribute-vs-duckdb.mjs [--records 10000000] [--customers 100000] [--runs 5] [--program PATH]',
);
const target = 1.0;

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
const ours = startPaired(options.program, ['--records', options.records, '--customers', options.customers]);
const row = await ours.json();
await connection.run(
  `CREATE OR REPLACE TABLE t AS SELECT r, (r * 7919) % ${row.customers} AS customer, r % 1000 AS amount ` +
  `FROM range(${row.records}) tbl(r)`);
const query = 'CREATE OR REPLACE TABLE res AS SELECT r, sum(amount) OVER (PARTITION BY customer) AS v FROM t';
await connection.run(query);
const paired = await pairRounds(Number(options.runs), ours.round, async () => {
  const start = process.hrtime.bigint();
  await connection.run(query);
  return seconds(start);
});
await ours.end();
const [count, sum, weighted] = (await connection.runAndReadAll(
  'SELECT count(v), sum(v)::BIGINT, sum(v * (r % 997 + 1))::HUGEINT::VARCHAR FROM res')).getRows()[0];
connection.closeSync();
instance.closeSync();
if (Number(count) !== row.records || BigInt(sum) !== BigInt(row.sum) || BigInt(weighted) !== BigInt(row.weighted)) {
  console.error(`DuckDB ${count} ${sum} ${weighted}, ours ${row.records} ${row.sum} ${row.weighted}`);
  process.exit(1);
}
console.log(`aggregate attribute sum(records.Amount) per customer, one thread; DuckDB ${version}; seconds of ` +
  `${options.runs} rounds, ours and DuckDB's alternating; the ratio is the median of the paired rounds' [min-max]`);
console.log(`records ${row.records}  customers ${row.customers}  ours ${bestMedian(paired.ours)} s  ` +
  `DuckDB ${bestMedian(paired.peer)} s  ours/DuckDB ${ratioRange(paired.ratios)} (target ${target.toFixed(1)}x)  ` +
  `checked: every record, sum ${row.sum}, weighted ${row.weighted}`);
