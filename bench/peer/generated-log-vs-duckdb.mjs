// A log written by "-generateprocessdata FILE EVENTS 40 300 8" mined through the program's pipe
// (build/bench/generated_log_peer: an application over the CSV opened in "-weblive stdio", its process
// graph asked for under the frequency metric, the table loaded from the CSV and the log mined and laid
// out inside that first request) beside DuckDB on one thread loading the same CSV and counting the
// same directly-follows pairs (lag and lead over the case ordered by time stamp and row). Every count
// the graph shows (cases, events per activity, transitions with the start and end of the cases) is
// checked against DuckDB's. Prints the generator's events per second, both sides' seconds and the
// ratio of ours over DuckDB's (no target: the graph request also lays the graph out).
//
//   node bench/peer/generated-log-vs-duckdb.mjs [--events 1000000] [--program PATH]
// (scripts/build builds the program; scripts/install-bench-peers installs DuckDB.)

import { DuckDBInstance } from '@duckdb/node-api';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseOptions, seconds, startPaired } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  { events: '1000000', program: path.join(here, '../../build/bench/generated_log_peer') },
  'usage: generated-log-vs-duckdb.mjs [--events 1000000] [--program PATH]',
);

const ours = startPaired(options.program, ['--events', options.events]);
const shown = await ours.json();

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
await connection.run('SET threads = 1');
const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
const start = process.hrtime.bigint();
await connection.run(
  `CREATE TABLE ev AS SELECT * FROM read_csv('${shown.csv}', header = true, ` +
  `columns = {'CaseId': 'VARCHAR', 'Activity': 'VARCHAR', 'Timestamp': 'TIMESTAMP', 'Random': 'INTEGER'})`);
const order = 'OVER (PARTITION BY CaseId ORDER BY Timestamp, rowid)';
const pairs = (await connection.runAndReadAll(
  `SELECT coalesce(prev, 'start'), Activity, count(*) FROM (SELECT lag(Activity) ${order} AS prev, Activity FROM ev) ` +
  `GROUP BY ALL UNION ALL ` +
  `SELECT Activity, 'end', count(*) FROM (SELECT Activity, lead(Activity) ${order} AS nxt FROM ev) ` +
  `WHERE nxt IS NULL GROUP BY ALL`)).getRows();
const activities = (await connection.runAndReadAll('SELECT Activity, count(*) FROM ev GROUP BY ALL')).getRows();
const cases = (await connection.runAndReadAll('SELECT count(DISTINCT CaseId) FROM ev')).getRows()[0][0];
const peer = seconds(start);
await ours.end();

const faults = [];
const compare = (what, theirs, mine) => {
  for (const key of new Set([...theirs.keys(), ...mine.keys()]))
    if (theirs.get(key) !== mine.get(key)) faults.push(`${what} ${key}: DuckDB ${theirs.get(key)}, ours ${mine.get(key)}`);
};
compare('cases', new Map([['all', Number(cases)]]), new Map([['all', shown.cases]]));
compare('activity', new Map(activities.map(([a, n]) => [a, Number(n)])), new Map(Object.entries(shown.activities)));
compare('pair', new Map(pairs.map(([a, b, n]) => [`${a} -> ${b}`, Number(n)])),
  new Map(shown.edges.map(([a, b, n]) => [`${a} -> ${b}`, n])));
if (faults.length > 0) {
  console.error(faults.slice(0, 20).join('\n'));
  process.exit(1);
}

console.log(`DuckDB ${version}, one thread; ${shown.events} events, ${shown.cases} cases, ` +
  `${activities.length} activities, ${pairs.length} pairs, every count equal`);
console.log(`generator: ${shown.generate.toFixed(2)} s, ${(shown.events / shown.generate / 1e6).toFixed(2)} M events/s`);
console.log(`ours, the first graph request (load, mining, layout): ${shown.graph.toFixed(2)} s; ` +
  `at full complexity: ${shown.full.toFixed(2)} s`);
console.log(`DuckDB, load and counts: ${peer.toFixed(2)} s`);
console.log(`ratio ours / DuckDB: ${(shown.graph / peer).toFixed(2)}`);
