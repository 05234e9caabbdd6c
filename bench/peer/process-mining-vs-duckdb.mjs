// Mining a directly-follows graph with its metrics from synthetic event logs (100 activities,
// Markov transitions) of 1, 10 and 50 million events, in case order and in random order, with 0 %
// and 30 % of the cases filtered out, beside DuckDB computing the same directly-follows counts with
// LEAD over the case partition and GROUP BY pair, and beside a bare C++ loop over the same arrays,
// all on one thread (DuckDB with SET threads = 1), in the same run. Our program makes each log and
// writes it as CSV; DuckDB loads it into a table (untimed, all threads). Each side does the case
// filter inside its timer. The first request on each log is timed as the cold one, RUNS times: the
// item chain's (a new application around a new table of the log, loaded untimed, its miner's
// buffers not yet made, as on a user's first request), our phases' (the same for their own buffers)
// and DuckDB's query, with each one's page faults and working memory (the peak
// resident size during it less the resident size before it). Then, after one untimed run of each,
// RUNS rounds alternate: ours (phases timed inside our program, each round handing the last one's
// event log back to the miner's buffers as the mine-process item does), the bare loop, DuckDB's
// query (timed here around the call, its result materialized inside DuckDB). Figures are medians;
// ratios are medians of each round's ratios, so that a drift of the shared machine cancels out,
// with their min and max. Every pair count of ours and of the bare loop, in every round, the cold
// ones too, is checked against the pairs DuckDB's untimed run read back. The same rounds also run
// the whole item chain of a process graph (mine-process, slider paths, filtered graph and layout
// items over a table of the log): the case filter set on the dashboard's records item and
// everything computed again, its filter and mining part alone (beside DuckDB's query), and a move
// of the complexity slider; its pair counts are checked the same way. Last, the request path of a
// process graph over the whole log: a click on a node through the miner's request task and the
// filter and mining its selection asks of the other items, beside DuckDB's query on the cases through
// that activity (pair counts checked), and the complexity slider moved through the request, from its
// line to the whole reply, between two positions in turn and to a position no move had (our program
// fails when that move laid out more than the one layout it shows). Every timed round of the item chain
// and the request path computes: our program takes the data cache's stored outputs away before it (and
// the slider's new position's filtered graph and layout, which the graph keeps; in the request path it
// keeps the other positions' filtered graphs and layouts, whose states the data cache keeps for the
// graph) and fails when the round loaded one of its items' outputs or left one of them uncomputed.
// Beside them, rows of the stored output, answered by the outputs earlier rounds stored: the same filter
// state again, the click undone and made again, the slider moved back (pair counts checked too, not
// compared with DuckDB or the targets). The run fails when ours, or the item
// chain's filter and mining, is faster than the bare loop (medians), or when a pair count differs.
//
//   node bench/peer/process-mining-vs-duckdb.mjs [--runs N] [--sizes 1,10,50] [--program PATH]
// (scripts/install-bench-peers installs DuckDB; the program is built with the tree.)

import { DuckDBInstance } from '@duckdb/node-api';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = { runs: 3, sizes: '1,10,50', program: path.join(here, '../../build/bench/process_mining_peer') };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || i + 1 >= process.argv.length) {
    console.error('usage: process-mining-vs-duckdb.mjs [--runs N] [--sizes 1,10,50] [--program PATH]');
    process.exit(2);
  }
  options[name] = process.argv[i + 1];
}
const runs = Number(options.runs);
const sizes = options.sizes.split(',').map((m) => Number(m) * 1_000_000);

const median = (figures) => {
  const s = [...figures].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const milliseconds = (start) => Number(process.hrtime.bigint() - start) / 1e6;
// A line of /proc/self/status in MB ("VmRSS:", "VmHWM:"); DuckDB runs inside this process.
const statusMB = (key) => {
  const line = readFileSync('/proc/self/status', 'utf8').split('\n').find((l) => l.startsWith(key));
  return line ? Number.parseInt(line.slice(key.length), 10) / 1024 : 0;
};

function startOurs(events, order, file) {
  const child = spawn(options.program, [String(events), order, file], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`${options.program} ended early`);
    const words = value.split(' ');
    return { times: words.slice(0, -1).map(Number), pairs: words[words.length - 1] };
  };
  return {
    ready: next(),
    run: (request) => {
      child.stdin.write(`${request}\n`);
      return next();
    },
    end: () => new Promise((resolve) => {
      child.on('close', resolve);
      child.stdin.end();
    }),
  };
}

const query = (percent) =>
  'SELECT act, nxt, count(*) AS n FROM (SELECT act, LEAD(act, 1, -101) OVER (PARTITION BY case_id ORDER BY ts, rec) ' +
  `AS nxt FROM ev WHERE cb >= ${percent} AND case_id >= 0 AND ts >= 0) GROUP BY act, nxt`;

// The same counts over the cases with an event of the activity: what a click on its node selects.
const throughQuery = (activity) =>
  'SELECT act, nxt, count(*) AS n FROM (SELECT act, LEAD(act, 1, -101) OVER (PARTITION BY case_id ORDER BY ts, rec) ' +
  'AS nxt FROM ev WHERE case_id >= 0 AND ts >= 0 AND case_id IN (SELECT case_id FROM ev WHERE ' +
  `act = ${activity} AND case_id >= 0 AND ts >= 0)) GROUP BY act, nxt`;

// DuckDB's rows as our programs list them: "activity:next:count" by activity, then next with END
// (-101 there, -1 here) last.
const pairList = (rows) =>
  rows
    .map(([act, nxt, n]) => [Number(act), Number(nxt), Number(n)])
    .sort((x, y) => x[0] - y[0] || (x[1] === -101) - (y[1] === -101) || x[1] - y[1])
    .map(([act, nxt, n]) => `${act}:${nxt === -101 ? -1 : nxt}:${n}`)
    .join(',');
const pairCount = (list) => (list ? list.split(',').length : 0);
let mismatches = 0;

const dir = mkdtempSync(path.join(tmpdir(), 'process-mining-peer-'));
const results = [];
const coldRows = [];
const requestRows = [];
try {
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  const version = (await connection.runAndReadAll('SELECT version()')).getRows()[0][0];
  for (const events of sizes) {
    for (const order of ['case', 'random']) {
      const file = path.join(dir, `log-${events}-${order}.csv`);
      const ours = startOurs(events, order, file);
      await ours.ready;
      await connection.run('RESET threads');
      await connection.run(
        `CREATE OR REPLACE TABLE ev AS SELECT * FROM read_csv('${file}', header = false, ` +
          "columns = {'rec': 'INTEGER', 'case_id': 'INTEGER', 'act': 'INTEGER', 'ts': 'INTEGER', 'cb': 'INTEGER'})",
      );
      rmSync(file);
      await connection.run('SET threads = 1');
      // DuckDB's query with its working memory: the peak resident size, reset first, less the
      // resident size before.
      const duckdbSql = async (sql) => {
        writeFileSync('/proc/self/clear_refs', '5');
        const rss = statusMB('VmRSS:');
        const start = process.hrtime.bigint();
        await connection.run(sql);
        const ms = milliseconds(start);
        return { ms, mb: Math.max(0, statusMB('VmHWM:') - rss) };
      };
      const duckdbRun = (percent) => duckdbSql(query(percent));
      // The first request on the log, the item chain's first, RUNS times, each on a new chain and
      // new buffers, paired with DuckDB's query.
      const colds = [];
      for (let i = 0; i < runs; ++i) {
        colds.push({ items: await ours.run(i === 0 ? 'items 0' : 'items-cold 0'),
          ours: await ours.run(i === 0 ? 'ours 0' : 'ours-cold 0'), duck: await duckdbRun(0) });
      }
      for (const percent of [0, 30]) {
        const expected = pairList((await connection.runAndReadAll(query(percent))).getRows());
        const check = (side, round, list) => {
          if (list === expected) return;
          ++mismatches;
          console.error(`${events} ${order} ${percent} %, ${side} round ${round}: pairs differ from DuckDB's ` +
            `(${pairCount(list)} against ${pairCount(expected)})`);
        };
        if (percent === 0) {
          colds.forEach((c, i) => {
            check('items', `cold ${i + 1}`, c.items.pairs);
            check('ours', `cold ${i + 1}`, c.ours.pairs);
          });
          const of = (f) => median(colds.map(f));
          coldRows.push({
            events, order, mine: of((c) => c.items.times[1]), chain: of((c) => c.items.times[0]), faults: of((c) => c.items.times[3]),
            mb: colds[0].items.times[4], eventLog: of((c) => c.ours.times[2]),
            oursTotal: of((c) => c.ours.times[1] + c.ours.times[2] + c.ours.times[3] + c.ours.times[4]),
            oursFaults: of((c) => c.ours.times[5]), oursMB: colds[0].ours.times[6],
            duckdb: of((c) => c.duck.ms), duckdbMB: colds[0].duck.mb,
            toDuck: colds.map((c) => c.items.times[1] / c.duck.ms),
          });
        }
        check('ours', 'untimed', (await ours.run(`ours ${percent}`)).pairs);
        check('bare', 'untimed', (await ours.run(`bare ${percent}`)).pairs);
        check('items', 'untimed', (await ours.run(`items ${percent}`)).pairs);
        const included = expected.split(',').reduce((sum, pair) => sum + Number(pair.split(':')[2]), 0);
        const phases = [[], [], [], [], []], totals = [], bare = [], duckdb = [], toDuck = [], toBare = [];
        const chain = [], mine = [], slider = [], mineToDuck = [], mineFaults = [], mineMB = [], duckdbMB = [];
        const oursFaults = [], oursMB = [], chainStored = [], mineStored = [];
        for (let i = 0; i < runs; ++i) {
          const ourRun = await ours.run(`ours ${percent}`);
          const bareRun = await ours.run(`bare ${percent}`);
          const itemRun = await ours.run(`items ${percent}`);
          // The same filter state again: answered by the outputs the round before stored.
          const storedRun = await ours.run(`items-stored ${percent}`);
          const duck = await duckdbRun(percent);
          const d = duck.ms;
          check('ours', i + 1, ourRun.pairs);
          check('bare', i + 1, bareRun.pairs);
          check('items', i + 1, itemRun.pairs);
          check('items (stored output)', i + 1, storedRun.pairs);
          chainStored.push(storedRun.times[0]);
          mineStored.push(storedRun.times[1]);
          chain.push(itemRun.times[0]);
          mine.push(itemRun.times[1]);
          slider.push(itemRun.times[2]);
          mineFaults.push(itemRun.times[3]);
          mineMB.push(itemRun.times[4]);
          duckdbMB.push(duck.mb);
          mineToDuck.push(itemRun.times[1] / d);
          const o = ourRun.times, b = bareRun.times[0];
          const total = o[1] + o[2] + o[3] + o[4];
          for (let k = 0; k < 5; ++k) phases[k].push(o[k]);
          oursFaults.push(o[5]);
          oursMB.push(o[6]);
          totals.push(total);
          bare.push(b);
          duckdb.push(d);
          toDuck.push(total / d);
          toBare.push(total / b);
        }
        results.push({
          events, order, percent, included, phases: phases.map(median), total: median(totals),
          bare: median(bare), duckdb: median(duckdb), toDuck, toBare,
          chain: median(chain), mine: median(mine), slider: median(slider), mineToDuck,
          mineFaults: median(mineFaults), mineMB: median(mineMB), duckdbMB: median(duckdbMB),
          oursFaults: median(oursFaults), oursMB: median(oursMB),
          chainStored: median(chainStored), mineStored: median(mineStored),
        });
      }
      // The request path, on the whole log: a click on a node through the miner's request task, then
      // the filter and mining the selection asks of the dashboard's other items, beside DuckDB's query
      // on the same cases (those that go through the node); and the complexity slider moved through
      // the request, from its line to the whole reply.
      await ours.run('items 0');
      const firstSelect = await ours.run('select');
      const node = firstSelect.times[0];
      const throughExpected = pairList((await connection.runAndReadAll(throughQuery(node))).getRows());
      const checkThrough = (round, run) => {
        if (run.times[0] === node && run.pairs === throughExpected) return;
        ++mismatches;
        console.error(`${events} ${order} through ${node}, select round ${round}: pairs differ from DuckDB's ` +
          `(${pairCount(run.pairs)} against ${pairCount(throughExpected)})`);
      };
      checkThrough('untimed', firstSelect);
      await ours.run('slider');
      const click = [], selectMine = [], selectDuck = [], selectToDuck = [], sliderMs = [];
      const clickStored = [], mineStored = [], sliderStored = [], sliderNew = [];
      let replyBytes = 0;
      for (let i = 0; i < runs; ++i) {
        const run = await ours.run('select');
        checkThrough(i + 1, run);
        const duck = await duckdbSql(throughQuery(node));
        // The click undone and made again: answered by the outputs the click before stored.
        const stored = await ours.run('select-stored');
        checkThrough(`${i + 1} (stored output)`, stored);
        const slider = await ours.run('slider');
        // The slider moved back: answered by the items the graph keeps for the position before.
        sliderStored.push((await ours.run('slider-stored')).times[0]);
        // A position no move had, computed: the program fails when it laid out more than the one it shows.
        sliderNew.push((await ours.run('slider-new')).times[0]);
        clickStored.push(stored.times[1]);
        mineStored.push(stored.times[2]);
        click.push(run.times[1]);
        selectMine.push(run.times[2]);
        selectDuck.push(duck.ms);
        selectToDuck.push(run.times[2] / duck.ms);
        sliderMs.push(slider.times[0]);
        replyBytes = Number(slider.pairs);
      }
      requestRows.push({
        events, order, node, click: median(click), mine: median(selectMine), duckdb: median(selectDuck),
        toDuck: selectToDuck, slider: median(sliderMs), sliderNew: median(sliderNew), replyBytes,
        clickStored: median(clickStored), mineStored: median(mineStored), sliderStored: median(sliderStored),
      });
      await ours.end();
      await connection.run('DROP TABLE ev');
    }
  }
  connection.closeSync();
  instance.closeSync();

  const meps = (n, ms) => (n / ms / 1000).toFixed(1);
  console.log(`one thread; DuckDB ${version}; medians of ${runs} runs; times in ms, rates in million events per second`);
  const ratio = (figures) =>
    `${median(figures).toFixed(2)} (${Math.min(...figures).toFixed(2)}-${Math.max(...figures).toFixed(2)})`;
  const header = ['events', 'order', 'filtered', 'sort', 'filter', 'event log', 'miner', 'metrics', 'ours total',
    'bare loop', 'DuckDB', 'ours/DuckDB (min-max)', 'ours/bare (min-max)', 'M ev/s total', 'M ev/s log',
    'M ev/s metrics'];
  const table = results.map((r) => [
    `${r.events / 1e6} M`, r.order, `${r.percent} %`, r.phases[0].toFixed(0), r.phases[1].toFixed(0),
    r.phases[2].toFixed(0), r.phases[3].toFixed(1), r.phases[4].toFixed(0), r.total.toFixed(0), r.bare.toFixed(0),
    r.duckdb.toFixed(0), ratio(r.toDuck), ratio(r.toBare), meps(r.events, r.total), meps(r.events, r.phases[2]),
    meps(r.included, r.phases[4]),
  ]);
  const widths = header.map((h, c) => Math.max(h.length, ...table.map((t) => t[c].length)));
  for (const line of [header, ...table]) {
    console.log(line.map((cell, c) => (c < 2 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join('  '));
  }
  console.log('ours total = case filter + event log (which sorts its included events itself) + miner + metrics; ' +
    '"sort" is the record-sort function over all records by case and timestamp, timed alone and not part of the ' +
    'total; DuckDB and the bare loop compute the filtered directly-follows counts only');
  const itemHeader = ['events', 'order', 'filtered', 'filter change: whole chain', 'filter and mining',
    'slider change', 'DuckDB', 'mining/DuckDB (min-max)', 'stored output: whole chain', 'filter and mining'];
  const itemTable = results.map((r) => [
    `${r.events / 1e6} M`, r.order, `${r.percent} %`, r.chain.toFixed(0), r.mine.toFixed(0), r.slider.toFixed(0),
    r.duckdb.toFixed(0), ratio(r.mineToDuck), r.chainStored.toFixed(1), r.mineStored.toFixed(1),
  ]);
  const itemWidths = itemHeader.map((h, c) => Math.max(h.length, ...itemTable.map((t) => t[c].length)));
  console.log('the item chain (mine-process, slider paths, filtered graph, layout), times in ms; computed, every ' +
    'stored output taken away first; stored output: the same filter state again, answered by the outputs the ' +
    'round before stored (not compared with DuckDB):');
  for (const line of [itemHeader, ...itemTable]) {
    console.log(line.map((cell, c) => (c < 2 ? cell.padEnd(itemWidths[c]) : cell.padStart(itemWidths[c]))).join('  '));
  }
  const coldHeader = ['events', 'order', 'cold mining', 'cold chain', 'DuckDB', 'cold/DuckDB (min-max)', 'faults', 'MB',
    'DuckDB MB', 'MB/DuckDB', 'warm mining', 'DuckDB', 'warm/DuckDB', 'warm faults', 'warm MB', 'DuckDB warm MB',
    'ours cold: event log', 'total', 'faults', 'MB', 'ours warm: event log', 'total', 'faults', 'MB'];
  const coldTable = coldRows.map((c) => {
    const r = results.find((w) => w.events === c.events && w.order === c.order && w.percent === 0);
    return [`${c.events / 1e6} M`, c.order, c.mine.toFixed(0), c.chain.toFixed(0), c.duckdb.toFixed(0), ratio(c.toDuck),
      c.faults.toFixed(0), c.mb.toFixed(0), c.duckdbMB.toFixed(0), (c.mb / c.duckdbMB).toFixed(2), r.mine.toFixed(0),
      r.duckdb.toFixed(0), ratio(r.mineToDuck), r.mineFaults.toFixed(0), r.mineMB.toFixed(0), r.duckdbMB.toFixed(0),
      c.eventLog.toFixed(0), c.oursTotal.toFixed(0), c.oursFaults.toFixed(0), c.oursMB.toFixed(0),
      r.phases[2].toFixed(0), r.total.toFixed(0), r.oursFaults.toFixed(0), r.oursMB.toFixed(0)];
  });
  const coldWidths = coldHeader.map((h, c) => Math.max(h.length, ...coldTable.map((t) => t[c].length)));
  console.log(`the first request on a log (cold: the miner\'s buffers not yet made; medians of ${runs}) beside the warm rounds, 0 % ` +
    'filtered; mining = the item chain\'s filter and mining part, chain = the whole item chain of that request; ' +
    'MB = working memory (peak resident size during ' +
    'the request less the resident size before it) of the very first request, before any freed heap can be ' +
    'reused, faults = page faults during it:');
  for (const line of [coldHeader, ...coldTable]) {
    console.log(line.map((cell, c) => (c < 2 ? cell.padEnd(coldWidths[c]) : cell.padStart(coldWidths[c]))).join('  '));
  }
  const requestHeader = ['events', 'order', 'node', 'click request', 'filter and mining', 'DuckDB',
    'mining/DuckDB (min-max)', 'slider request', 'slider, a new position each move', 'reply KB',
    'stored output: click', 'filter and mining',
    'slider moved back'];
  const requestTable = requestRows.map((r) => [
    `${r.events / 1e6} M`, r.order, String(r.node), r.click.toFixed(1), r.mine.toFixed(0), r.duckdb.toFixed(0),
    ratio(r.toDuck), r.slider.toFixed(0), r.sliderNew.toFixed(0), (r.replyBytes / 1024).toFixed(0),
    r.clickStored.toFixed(1),
    r.mineStored.toFixed(1), r.sliderStored.toFixed(1),
  ]);
  const requestWidths = requestHeader.map((h, c) => Math.max(h.length, ...requestTable.map((t) => t[c].length)));
  console.log('the request path, times in ms: a click on the heaviest node through the miner\'s request task ' +
    '(from its line to its reply), the filter and mining its selection filter asks of the other items (beside ' +
    'DuckDB\'s query on the cases through that activity; target at most 0.3), and the complexity slider moved ' +
    'through the request, from its line to the whole reply with the graph rerun (target below 300 ms at 10 M), ' +
    'between two positions in turn and to a position no move had (only its layout computed, checked), ' +
    'all computed (every stored output taken away first, and the kept items of the slider\'s new position, but ' +
    'the states of the other positions\' filtered graphs and layouts, which the data cache keeps for the graph); ' +
    'stored output: the click undone and made again, the slider moved back (not compared with the targets):');
  for (const line of [requestHeader, ...requestTable]) {
    console.log(line.map((cell, c) => (c < 2 ? cell.padEnd(requestWidths[c]) : cell.padStart(requestWidths[c])))
      .join('  '));
  }
  for (const r of requestRows.filter((row) => row.events === 10_000_000 && row.slider >= 300))
    console.log(`the slider request at 10 M events in ${r.order} order took ${r.slider.toFixed(0)} ms, above 300 ms`);
  for (const r of requestRows.filter((row) => row.events === 10_000_000 && row.sliderNew >= 300)) {
    console.log(`the slider request to a new position at 10 M events in ${r.order} order took ` +
      `${r.sliderNew.toFixed(0)} ms, above 300 ms`);
  }
  // Nothing of ours can count the pairs faster than the bare loop over the same arrays.
  let belowBare = 0;
  for (const r of results) {
    for (const [name, ms] of [['ours total', r.total], ['the item chain\'s filter and mining', r.mine]]) {
      if (ms >= r.bare) continue;
      ++belowBare;
      console.error(`${r.events / 1e6} M ${r.order} ${r.percent} %: ${name} (median ${ms.toFixed(1)} ms) is faster ` +
        `than the bare loop (median ${r.bare.toFixed(1)} ms)`);
    }
  }
  if (belowBare !== 0) process.exitCode = 1;
  console.log(mismatches === 0 ? 'every pair count of ours and of the bare loop, in every round, equals DuckDB\'s'
    : `${mismatches} runs with pair counts other than DuckDB's`);
  if (mismatches !== 0) process.exitCode = 1;
} finally {
  rmSync(dir, { recursive: true, force: true });
}
