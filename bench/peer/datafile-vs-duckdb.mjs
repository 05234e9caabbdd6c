// A data set of 10 million records in 10 text columns, ours beside DuckDB, both on one thread
// (DuckDB with threads = 1), in the same run:
//   reopen      ours reads its native file data.lun into a data set; DuckDB opens its own
//               database file of the same data (data.duckdb, one VARCHAR column each) in a new
//               instance and answers a first query that reads every text of every column
//               (count(*) and strlen summed per column);
//   first load  DuckDB reads data.csv into a table of texts (all_varchar); ours reads it through
//               the text source into a data set of texts, through the table's loading entry
//               (TVisualizationDataSet::LoadData);
//   save        ours writes its native file; DuckDB writes the table into a new database file.
// Ours reads and writes its native file as the product does, with the reader's and the writer's
// threads beside its own: with --core N it runs pinned to core N, all of its threads sharing that
// core (run node on another core, e.g. through taskset); without it, unpinned.
// Our program makes the data and writes data.lun and data.csv (tab-separated) with the size
// and MD5 of every column. DuckDB makes data.duckdb from the CSV once, untimed. Every peer step
// runs once untimed, and there every DuckDB table is checked in full against ours (each
// column's texts in record order, by MD5); in each round the first query's figures and the
// tables' sums are compared with ours, and our program compares each of its results record by
// record with the data it made. Then RUNS rounds alternate every step; figures are medians in
// ms, each ratio the median of the rounds' ratios with their min and max, so that a drift of the
// shared machine's speed cancels out.
//
//   node bench/peer/datafile-vs-duckdb.mjs [--runs N] [--rows N] [--core N] [--program PATH]
// (scripts/install-bench-peers installs DuckDB; the program is built with the tree.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = { runs: 3, rows: 10_000_000, core: '', program: path.join(here, '../../build/bench/data_file_peer') };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || i + 1 >= process.argv.length) {
    console.error('usage: datafile-vs-duckdb.mjs [--runs N] [--rows N] [--core N] [--program PATH]');
    process.exit(2);
  }
  options[name] = process.argv[i + 1];
}
const runs = Number(options.runs);
const rows = Number(options.rows);

const median = (figures) => {
  const s = [...figures].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const milliseconds = (start) => Number(process.hrtime.bigint() - start) / 1e6;
const megabytes = (file) => (statSync(file).size / 1e6).toFixed(0);

function startOurs(dir) {
  const child = options.core === ''
    ? spawn(options.program, [dir, String(rows)], { stdio: ['pipe', 'pipe', 'inherit'] })
    : spawn('taskset', ['-c', String(options.core), options.program, dir, String(rows)],
      { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`${options.program} ended early`);
    return value;
  };
  return {
    // Each column's name, total bytes and MD5, up to "ready".
    columns: async () => {
      const columns = [];
      for (let line = await next(); line !== 'ready'; line = await next()) {
        const [tag, name, bytes, md5] = line.split('\t');
        if (tag !== 'column') throw new Error(`unexpected answer ${line}`);
        columns.push({ name, bytes: BigInt(bytes), md5 });
      }
      return columns;
    },
    run: async (command) => {
      child.stdin.write(`${command}\n`);
      const ms = Number(await next());
      if (!(ms >= 0)) throw new Error(`${command} failed`);
      return ms;
    },
    end: () => new Promise((resolve) => {
      child.on('close', resolve);
      child.stdin.end();
    }),
  };
}

const dir = mkdtempSync(path.join(tmpdir(), 'datafile-peer-'));
try {
  const ours = startOurs(dir);
  const columns = await ours.columns();
  const csv = path.join(dir, 'data.csv');
  const database = path.join(dir, 'data.duckdb');
  const again = path.join(dir, 'again.duckdb');
  const quoted = (name) => `"${name}"`;
  const firstQuery = `SELECT count(*), ${columns.map((c) => `sum(strlen(${quoted(c.name)}))`).join(', ')} FROM t`;
  const readCsv = `CREATE OR REPLACE TABLE t AS SELECT * FROM read_csv('${csv}', delim = '\t', header = true, ` +
    'all_varchar = true)';

  // The figures of a first query beside ours: the record count and each column's bytes.
  const checkFigures = (what, figures) => {
    const expected = [BigInt(rows), ...columns.map((c) => c.bytes)];
    if (figures.length !== expected.length || figures.some((f, i) => BigInt(f) !== expected[i])) {
      throw new Error(`${what}: DuckDB's figures ${figures.join(', ')}, ours ${expected.join(', ')}`);
    }
  };
  const sums = async (connection, what) =>
    checkFigures(what, (await connection.runAndReadAll(firstQuery)).getRows()[0]);
  // Every text of every column in record order, by MD5, beside ours.
  const checkInFull = async (connection, what) => {
    for (const c of columns) {
      const [[md5]] = (await connection.runAndReadAll(
        `SELECT md5(string_agg(${quoted(c.name)}, chr(10) ORDER BY rowid)) FROM t`,
      )).getRows();
      if (md5 !== c.md5) throw new Error(`${what}: column ${c.name} differs from ours`);
    }
    await sums(connection, what);
  };

  const setup = await DuckDBInstance.create(database);
  const setupConnection = await setup.connect();
  const version = (await setupConnection.runAndReadAll('SELECT version()')).getRows()[0][0];
  await setupConnection.run(readCsv);
  setupConnection.closeSync();
  setup.closeSync();

  const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
  const connection = await instance.connect();

  // A new instance on the database file and its first query, timed until the answer is read.
  const reopenDuckDB = async (check) => {
    const start = process.hrtime.bigint();
    const reopened = await DuckDBInstance.create(database, { threads: '1', access_mode: 'READ_ONLY' });
    const c = await reopened.connect();
    const figures = (await c.runAndReadAll(firstQuery)).getRows()[0];
    const ms = milliseconds(start);
    checkFigures('DuckDB reopened', figures);
    if (check) await checkInFull(c, 'DuckDB reopened');
    c.closeSync();
    reopened.closeSync();
    return ms;
  };
  const readCsvDuckDB = async (check) => {
    const start = process.hrtime.bigint();
    await connection.run(readCsv);
    const ms = milliseconds(start);
    await (check ? checkInFull(connection, 'DuckDB read CSV') : sums(connection, 'DuckDB read CSV'));
    return ms;
  };
  const saveDuckDB = async (check) => {
    rmSync(again, { force: true });
    rmSync(`${again}.wal`, { force: true });
    const start = process.hrtime.bigint();
    await connection.run(`ATTACH '${again}' AS saved`);
    await connection.run('CREATE TABLE saved.t AS SELECT * FROM t');
    await connection.run('DETACH saved');
    const ms = milliseconds(start);
    const written = await DuckDBInstance.create(again, { threads: '1', access_mode: 'READ_ONLY' });
    const c = await written.connect();
    await (check ? checkInFull(c, 'DuckDB saved') : sums(c, 'DuckDB saved'));
    c.closeSync();
    written.closeSync();
    return ms;
  };

  // Ours and DuckDB's side by side; a first load comes before each save, so each saves the same table.
  const steps = [
    { name: 'reopen', ours: () => ours.run('reopen'), duckdb: reopenDuckDB },
    { name: 'first load', ours: () => ours.run('first'), duckdb: readCsvDuckDB },
    { name: 'save', ours: () => ours.run('save'), duckdb: saveDuckDB },
  ];
  for (const step of steps) {
    await step.ours();
    await step.duckdb(true);
  }
  const figures = Object.fromEntries(steps.map((s) => [s.name, { ours: [], duckdb: [] }]));
  for (let i = 0; i < runs; ++i) {
    for (const step of steps) {
      figures[step.name].ours.push(await step.ours());
      figures[step.name].duckdb.push(await step.duckdb(false));
    }
  }
  await ours.end();
  const sizes = { lun: megabytes(path.join(dir, 'data.lun')), csv: megabytes(csv), duckdb: megabytes(database) };
  connection.closeSync();
  instance.closeSync();

  const pinned = options.core === '' ? 'ours unpinned (its reading and writing threads on cores of their own)'
    : `ours pinned to core ${options.core} with its reading and writing threads`;
  console.log(`${rows} records in 10 text columns, DuckDB ${version} on one thread, ${pinned}; medians of ` +
    `${runs} rounds in ms`);
  console.log(`files: data.lun ${sizes.lun} MB, data.duckdb ${sizes.duckdb} MB, data.csv ${sizes.csv} MB; ` +
    'every result checked against ours');
  const labels = {
    reopen: ['ours: read data.lun', 'DuckDB: open data.duckdb, first query'],
    'first load': ['ours: read data.csv as text', 'DuckDB: read data.csv as text'],
    save: ['ours: write data.lun', 'DuckDB: write a database file'],
  };
  for (const step of steps) {
    const f = figures[step.name];
    const r = f.ours.map((o, i) => o / f.duckdb[i]);
    const [oursLabel, duckdbLabel] = labels[step.name];
    console.log(`${step.name.padEnd(10)}  ${oursLabel.padEnd(26)} ${median(f.ours).toFixed(0).padStart(7)}  ` +
      `${duckdbLabel.padEnd(37)} ${median(f.duckdb).toFixed(0).padStart(7)}  ours/DuckDB ` +
      `${median(r).toFixed(2)} [${Math.min(...r).toFixed(2)}-${Math.max(...r).toFixed(2)}]`);
  }
  console.log('ratios: median of the rounds [min-max]');
} finally {
  rmSync(dir, { recursive: true, force: true });
}
