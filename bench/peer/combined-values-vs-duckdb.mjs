// The combined value indexes of two attributes A and B with the frequencies of the combined values
// (build/bench/combined_values_peer, a whole initialization of both per round), beside DuckDB computing
// SELECT a, b, count(*) ... GROUP BY a, b into a table on one thread over the same data, in the same run.
// The data are the program's formulas of the record number r: k = (r * 7919) % combinations,
// a = k % 1000, b = k / 1000. Every result is checked: the program checks every record's pair and every
// frequency against plain loops, and DuckDB's number of groups, sum of count * (a + 1) * (b + 1) and sum
// of count * count must equal ours. A round of ours and a round of DuckDB's alternate; each side's best
// and median, and the ratio: the median of the paired rounds' ratios (ours over DuckDB's) with their min
// and max; the target is at most 0.7.
//
//   node bench/peer/combined-values-vs-duckdb.mjs [--records 10000000] [--combinations 1000000,30000000]
//        [--runs 5] [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bestMedian, pairRounds, parseOptions, ratioRange, seconds, startPaired } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  {
    records: '10000000',
    combinations: '1000000,30000000',
    runs: '5',
    program: path.join(here, '../../build/bench/combined_values_peer'),
  },
  'usage: combined-values-vs-duckdb.mjs [--records 10000000] [--combinations 1000000,30000000] [--runs 5] ' +
    '[--program PATH]',
);
const target = 0.7;

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
console.log(`combined value indexes and value frequencies, one thread; DuckDB ${version} GROUP BY a, b; ` +
  `seconds of ${options.runs} rounds, ours and DuckDB's alternating; the ratio is the median of the paired ` +
  "rounds' [min-max]");
let failed = false;
for (const combinations of options.combinations.split(',')) {
  const ours = startPaired(options.program, ['--records', options.records, '--combinations', combinations]);
  const row = await ours.json();
  await connection.run(
    `CREATE OR REPLACE TABLE t AS SELECT ((r * 7919) % ${row.combinations}) % 1000 AS a, ` +
    `((r * 7919) % ${row.combinations}) // 1000 AS b FROM range(${row.records}) tbl(r)`);
  const query = 'CREATE OR REPLACE TABLE res AS SELECT a, b, count(*) AS n FROM t GROUP BY a, b';
  await connection.run(query);
  const paired = await pairRounds(Number(options.runs), ours.round, async () => {
    const start = process.hrtime.bigint();
    await connection.run(query);
    return seconds(start);
  });
  await ours.end();
  const [groups, weighted, squares] = (await connection.runAndReadAll(
    'SELECT count(*), sum(n::HUGEINT * (a + 1) * (b + 1))::VARCHAR, sum(n::HUGEINT * n)::VARCHAR FROM res'))
    .getRows()[0];
  if (Number(groups) !== row.groups || String(weighted) !== row.weighted || String(squares) !== row.squares) {
    console.error(`DuckDB ${groups} ${weighted} ${squares}, ours ${row.groups} ${row.weighted} ${row.squares}`);
    failed = true;
    continue;
  }
  console.log(`records ${row.records}  combinations ${row.combinations}  groups ${row.groups}  ` +
    `ours ${bestMedian(paired.ours)} s  DuckDB ${bestMedian(paired.peer)} s  ours/DuckDB ` +
    `${ratioRange(paired.ratios)} (target ${target.toFixed(1)}x)  checked: every record and frequency, ` +
    `weighted ${row.weighted}, squares ${row.squares}`);
}
connection.closeSync();
instance.closeSync();
if (failed) process.exit(1);
