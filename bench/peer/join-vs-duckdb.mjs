// An event table joined to a case table on a text key, inner and left outer: our join table computed by
// the join calculation (build/bench/join_peer, a whole initialization per round, SQLite's join of the same
// rows beside it in that program) and DuckDB's hash join on one thread over the same rows, in the same run.
// The rows are the program's formulas of the row number r ("C" and the key with leading zeros to width):
// case r has key (r * caseStep + 3) % cases; event r has no key when r % 997 = 996, else key
// (r * 7919 + 17) % keyRange. DuckDB's timed round is CREATE TABLE AS SELECT of the joined row ids, as
// ours makes the record maps of both sides; every result is checked: the number of joined rows and the
// sum of (event + 1) * (case + 2) (case -1 without one) must equal the program's, which checks its own
// and SQLite's against a plain loop. The ratio is our median time over DuckDB's; the target is at most 1.0.
//
//   node bench/peer/join-vs-duckdb.mjs [--events 10000000] [--cases 1000000] [--runs 5] [--sqlite-runs 1]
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
    events: '10000000',
    cases: '1000000',
    runs: '5',
    'sqlite-runs': '1',
    program: path.join(here, '../../build/bench/join_peer'),
  },
  'usage: join-vs-duckdb.mjs [--events 10000000] [--cases 1000000] [--runs 5] [--sqlite-runs 1] [--program PATH]',
);
const target = 1.0;

const ours = spawnSync(
  options.program,
  ['--events', options.events, '--cases', options.cases, '--rounds', options.runs,
    '--sqlite-rounds', options['sqlite-runs']],
  { encoding: 'utf8', maxBuffer: 1 << 26 },
);
process.stderr.write(ours.stderr);
if (ours.status !== 0) process.exit(1);
const row = JSON.parse(ours.stdout.trim());

const key = (expression) => `'C' || lpad((${expression})::VARCHAR, ${row.width}, '0')`;
const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
await connection.run(
  `CREATE TABLE events AS SELECT r AS rid, CASE WHEN r % 997 = 996 THEN NULL ` +
  `ELSE ${key(`(r * 7919 + 17) % ${row.keyRange}`)} END AS k FROM range(${row.events}) tbl(r)`);
await connection.run(
  `CREATE TABLE cases AS SELECT r AS rid, ${key(`(r * ${row.caseStep} + 3) % ${row.cases}`)} AS k ` +
  `FROM range(${row.cases}) tbl(r)`);

console.log(`events ${row.events} joined to cases ${row.cases} on a text key, one thread; DuckDB ${version}; ` +
  `median seconds of ${options.runs} rounds (SQLite ${options['sqlite-runs']})`);
let failed = false;
for (const kind of row.kinds) {
  const query = `CREATE OR REPLACE TABLE res AS SELECT e.rid AS l, c.rid AS r FROM events e ` +
    `${kind.kind === 'left' ? 'LEFT JOIN' : 'JOIN'} cases c ON e.k = c.k`;
  await connection.run(query);
  const times = [];
  for (let round = 0; round < kind.seconds.length; ++round) {
    const start = process.hrtime.bigint();
    await connection.run(query);
    times.push(seconds(start));
  }
  const [count, sum] = (await connection.runAndReadAll(
    'SELECT count(*), sum((l + 1)::HUGEINT * (coalesce(r, -1) + 2))::VARCHAR FROM res')).getRows()[0];
  if (Number(count) !== kind.records || BigInt(sum) !== BigInt(kind.sum)) {
    console.error(`${kind.kind}: DuckDB ${count} rows, sum ${sum}; ours ${kind.records}, ${kind.sum}`);
    failed = true;
    continue;
  }
  const oursMedian = median(kind.seconds);
  const duckdb = median(times);
  const sqlite = kind.sqlite.length ? `  SQLite ${median(kind.sqlite).toFixed(4)} s` : '';
  console.log(`${kind.kind.padEnd(5)}  rows ${kind.records}  ours ${oursMedian.toFixed(4)} s  ` +
    `DuckDB ${duckdb.toFixed(4)} s${sqlite}  ours/DuckDB ${(oursMedian / duckdb).toFixed(2)} ` +
    `(target ${target.toFixed(1)}x) [${Math.min(...kind.seconds).toFixed(4)}-${Math.max(...kind.seconds).toFixed(4)}]  ` +
    `checked: rows and sum ${kind.sum}`);
}
connection.closeSync();
instance.closeSync();
if (failed) process.exit(1);
