// The data server's "-export" of one loaded table of 10 million records in six columns, as CSV and
// as TSV (both tab-separated), ours beside DuckDB on one thread (threads = 1) in the same run:
//   ours    the table loop of the command's "Exporting Tables" scope (table_export_peer), the table
//           already loaded and its attributes initialized;
//   DuckDB  COPY of the same table, already in memory (read from our program's data.csv as texts,
//           untimed), TO a file with a tab delimiter and a header.
// Every file written is checked against DuckDB's table: read back by DuckDB as texts, the same
// record count and no row of either side missing from the other (EXCEPT ALL both ways). The first
// round of each format is untimed; then RUNS rounds alternate ours and DuckDB's; figures are best
// and median in ms, the ratio the median of the paired rounds' ratios (ours over DuckDB's) with its
// range. Target: at most 1.5.
//
//   node bench/peer/table-export-vs-duckdb.mjs [--runs N] [--rows N] [--program PATH]
// (scripts/install-bench-peers installs DuckDB; the program is built with the tree.)

import { DuckDBInstance } from '@duckdb/node-api';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bestMedian, pairRounds, parseOptions, ratioRange, scratchFolder, seconds, startPaired } from './peer-common.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseOptions(
  { runs: 5, rows: 10_000_000, program: path.join(here, '../../build/bench/table_export_peer') },
  'usage: table-export-vs-duckdb.mjs [--runs N] [--rows N] [--program PATH]',
);
const runs = Number(options.runs);
const { folder, fail } = scratchFolder('table-export-');

const quoted = (text) => `'${text.replaceAll("'", "''")}'`;

try {
  const ours = startPaired(options.program, [folder, String(options.rows)]);
  const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
  const connection = await instance.connect();
  const scalar = async (sql) => (await connection.runAndReadAll(sql)).getRows()[0][0];
  const readCsv = (file) => `read_csv(${quoted(file)}, delim = '\t', header = true, all_varchar = true, quote = '')`;

  let first = await ours.json();
  await connection.run(`CREATE TABLE orders AS SELECT * FROM ${readCsv(path.join(folder, 'data.csv'))}`);
  const rows = Number(await scalar('SELECT count(*) FROM orders'));
  if (rows !== Number(options.rows)) fail(`DuckDB read ${rows} records, expected ${options.rows}`);
  console.log(`DuckDB ${await scalar('SELECT version()')}, ${rows} records, one thread each`);

  // The file's rows against the table's, as DuckDB reads them.
  const check = async (file, who) => {
    const count = Number(await scalar(`SELECT count(*) FROM ${readCsv(file)}`));
    const missing = Number(await scalar(`SELECT count(*) FROM (SELECT * FROM orders EXCEPT ALL SELECT * FROM ${readCsv(file)})`));
    const extra = Number(await scalar(`SELECT count(*) FROM (SELECT * FROM ${readCsv(file)} EXCEPT ALL SELECT * FROM orders)`));
    if (count !== rows || missing !== 0 || extra !== 0)
      fail(`${who} ${path.basename(file)}: ${count} records, ${missing} missing, ${extra} extra`);
  };
  for (let c = 0; c < 2; ++c) {
    const { format, file } = first;
    const peerFile = path.join(folder, `duckdb.${format}`);
    const peer = async () => {
      const start = process.hrtime.bigint();
      await connection.run(`COPY orders TO ${quoted(peerFile)} (DELIMITER '\t', HEADER)`);
      return seconds(start);
    };
    await ours.round();
    await peer();
    await check(file, 'ours');
    await check(peerFile, 'DuckDB');
    const result = await pairRounds(runs, ours.round, peer);
    await check(file, 'ours');
    const mb = (fs.statSync(file).size / 1e6).toFixed(0);
    console.log(`${format} (${mb} MB): ours ${bestMedian(result.ours, 1000, 0)} ms; DuckDB ${bestMedian(result.peer, 1000, 0)} ms; ratio ${ratioRange(result.ratios)}`);
    ours.next();
    if (c === 0) first = await ours.json();
  }
  await ours.end();
  fs.rmSync(folder, { recursive: true, force: true });
} catch (error) {
  fail(error.stack ?? String(error));
}
