// The aggregate attribute sum(records.Amount) per customer spread back over every record
// (build/bench/aggregate_attribute_peer, a whole initialization per round), beside DuckDB computing
// sum(Amount) OVER (PARTITION BY customer) into a table on one thread over the same data, in the same run.
// The data are the program's formulas of the record number r: customer = (r * 7919) % customers,
// amount = r % 1000. Every result is checked: the program checks every record against a plain loop, and
// DuckDB's sum of the values and sum of value * (r % 997 + 1) must equal ours. The ratio is our median
// time over DuckDB's; the target is at most 1.0.
//
//   node bench/peer/aggregate-attribute-vs-duckdb.mjs [--records 10000000] [--customers 100000] [--runs 5]
//        [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { median, parseOptions, seconds } from './peer-common.mjs';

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

const ours = spawnSync(
  options.program,
  ['--records', options.records, '--customers', options.customers, '--rounds', options.runs],
  { encoding: 'utf8', maxBuffer: 1 << 26 },
);
process.stderr.write(ours.stderr);
if (ours.status !== 0) process.exit(1);
const row = JSON.parse(ours.stdout.trim());

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
await connection.run(
  `CREATE OR REPLACE TABLE t AS SELECT r, (r * 7919) % ${row.customers} AS customer, r % 1000 AS amount ` +
  `FROM range(${row.records}) tbl(r)`);
const query = 'CREATE OR REPLACE TABLE res AS SELECT r, sum(amount) OVER (PARTITION BY customer) AS v FROM t';
await connection.run(query);
const times = [];
for (let round = 0; round < row.seconds.length; ++round) {
  const start = process.hrtime.bigint();
  await connection.run(query);
  times.push(seconds(start));
}
const [count, sum, weighted] = (await connection.runAndReadAll(
  'SELECT count(v), sum(v)::BIGINT, sum(v * (r % 997 + 1))::HUGEINT::VARCHAR FROM res')).getRows()[0];
connection.closeSync();
instance.closeSync();
if (Number(count) !== row.records || BigInt(sum) !== BigInt(row.sum) || BigInt(weighted) !== BigInt(row.weighted)) {
  console.error(`DuckDB ${count} ${sum} ${weighted}, ours ${row.records} ${row.sum} ${row.weighted}`);
  process.exit(1);
}
const oursMedian = median(row.seconds);
const duckdb = median(times);
const ratio = oursMedian / duckdb;
console.log(`aggregate attribute sum(records.Amount) per customer, one thread; DuckDB ${version}; ` +
  `median seconds of ${row.seconds.length} rounds`);
console.log(`records ${row.records}  customers ${row.customers}  ours ${oursMedian.toFixed(4)} s  ` +
  `DuckDB ${duckdb.toFixed(4)} s  ours/DuckDB ${ratio.toFixed(2)} (target ${target.toFixed(1)}x)  ` +
  `checked: every record, sum ${row.sum}, weighted ${row.weighted}`);
