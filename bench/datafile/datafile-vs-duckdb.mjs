// Loading and saving a data set of 10 million records in 10 columns: our native data file
// (read into a data set, written from it) beside DuckDB reading the same records from CSV and
// Parquet into a table and writing that table out again, both on one thread (DuckDB with
// SET threads = 1), in the same run. Our program makes the data and writes data.lun and data.csv
// (tab-separated); DuckDB makes its Parquet file from the CSV once, untimed. Then RUNS rounds
// alternate every step; figures are medians in ms, ratios the medians of each round's ratios,
// so that a drift of the shared machine's speed cancels out.
//
//   node bench/datafile/datafile-vs-duckdb.mjs [--runs N] [--rows N] [--program PATH]
// (scripts/install-datafile-bench-peers installs DuckDB; the program is built with the tree.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = { runs: 3, rows: 10_000_000, program: path.join(here, '../../build/bench/data_file_peer') };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || i + 1 >= process.argv.length) {
    console.error('usage: datafile-vs-duckdb.mjs [--runs N] [--rows N] [--program PATH]');
    process.exit(2);
  }
  options[name] = process.argv[i + 1];
}
const runs = Number(options.runs);

const median = (figures) => {
  const s = [...figures].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const milliseconds = (start) => Number(process.hrtime.bigint() - start) / 1e6;
const megabytes = (file) => (statSync(file).size / 1e6).toFixed(0);

function startOurs(dir) {
  const child = spawn(options.program, [dir, String(options.rows)], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`${options.program} ended early`);
    return value;
  };
  return {
    ready: next(),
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
  if ((await ours.ready) !== 'ready') throw new Error('unexpected answer');
  const csv = path.join(dir, 'data.csv');
  const parquet = path.join(dir, 'data.parquet');
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
  const readCsv = `CREATE OR REPLACE TABLE t AS SELECT * FROM read_csv('${csv}', delim = '\t', header = true)`;
  const readCsvText =
    `CREATE OR REPLACE TABLE v AS SELECT * FROM read_csv('${csv}', delim = '\t', header = true, all_varchar = true)`;
  const readParquet = `CREATE OR REPLACE TABLE p AS SELECT * FROM read_parquet('${parquet}')`;
  const writeCsv = `COPY t TO '${path.join(dir, 'out.csv')}' (HEADER, DELIMITER '\t')`;
  const writeParquet = `COPY t TO '${parquet}' (FORMAT parquet)`;
  await connection.run(readCsv);
  await connection.run(writeParquet);
  await connection.run('SET threads = 1');

  const steps = {
    'ours: load data.lun': () => ours.run('load'),
    'ours: save data.lun': () => ours.run('save'),
    'DuckDB: read CSV, typed': readCsv,
    'DuckDB: read CSV as text': readCsvText,
    'DuckDB: read Parquet': readParquet,
    'DuckDB: write CSV': writeCsv,
    'DuckDB: write Parquet': writeParquet,
  };
  const figures = Object.fromEntries(Object.keys(steps).map((k) => [k, []]));
  for (let i = 0; i < runs; ++i) {
    for (const [name, step] of Object.entries(steps)) {
      if (typeof step === 'function') {
        figures[name].push(await step());
      } else {
        const start = process.hrtime.bigint();
        await connection.run(step);
        figures[name].push(milliseconds(start));
      }
    }
  }
  await ours.end();
  const sizes = { lun: megabytes(path.join(dir, 'data.lun')), csv: megabytes(csv), parquet: megabytes(parquet) };
  connection.closeSync();
  instance.closeSync();

  const ratio = (a, b) => median(figures[a].map((x, i) => x / figures[b][i])).toFixed(2);
  console.log(`${options.rows} records in 10 columns, one thread; DuckDB ${version}; medians of ${runs} runs`);
  console.log(`files: data.lun ${sizes.lun} MB, data.csv ${sizes.csv} MB, data.parquet ${sizes.parquet} MB`);
  for (const [name, values] of Object.entries(figures)) console.log(`${name.padEnd(28)} ${median(values).toFixed(0).padStart(8)} ms`);
  const load = 'ours: load data.lun';
  const save = 'ours: save data.lun';
  console.log(`load / DuckDB read CSV typed    ${ratio(load, 'DuckDB: read CSV, typed')}`);
  console.log(`load / DuckDB read CSV as text  ${ratio(load, 'DuckDB: read CSV as text')}`);
  console.log(`load / DuckDB read Parquet      ${ratio(load, 'DuckDB: read Parquet')}`);
  console.log(`save / DuckDB write CSV         ${ratio(save, 'DuckDB: write CSV')}`);
  console.log(`save / DuckDB write Parquet     ${ratio(save, 'DuckDB: write Parquet')}`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
