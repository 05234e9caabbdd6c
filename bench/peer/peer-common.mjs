// What the peer scripts share: the median of timed rounds, seconds since a start, a scratch folder
// that a failure removes before the script ends, and the rounds of our program paired with the peer's.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';

export const median = (figures) => {
  const s = [...figures].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

export const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;

// A new folder under the system's temporary folder, and fail(message), which prints the message,
// removes the folder and ends the script with status 1.
export function scratchFolder(prefix) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const fail = (message) => {
    console.error(message);
    fs.rmSync(folder, { recursive: true, force: true });
    process.exit(1);
  };
  return { folder, fail };
}

// The command line's --name value pairs over the defaults, each name one of theirs; anything else
// prints the usage and ends the script with status 2.
export function parseOptions(defaults, usage) {
  const options = { ...defaults };
  for (let i = 2; i < process.argv.length; i += 2) {
    const name = process.argv[i].replace(/^--/, '');
    if (!(name in options) || i + 1 >= process.argv.length) {
      console.error(usage);
      process.exit(2);
    }
    options[name] = process.argv[i + 1];
  }
  return options;
}

// Our program of a paired benchmark, started with its arguments: it prints lines (a JSON object
// for each case), and answers each "round" written to it with one round's seconds on a line of their
// own; "next" moves it on to its next case. line() is its next line; round() one round's seconds.
export function startPaired(program, args) {
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const closed = new Promise((resolve) => child.on('close', (code, signal) => resolve(code ?? signal)));
  const line = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`${path.basename(program)} ended early (${await closed})`);
    return value;
  };
  return {
    line,
    json: async () => JSON.parse(await line()),
    round: async () => {
      child.stdin.write('round\n');
      return Number(await line());
    },
    // A round whose answer has more figures than its seconds: the line as it came.
    roundLine: async () => {
      child.stdin.write('round\n');
      return line();
    },
    next: () => child.stdin.write('next\n'),
    // Ends the program; throws unless it ended well.
    end: async () => {
      child.stdin.end();
      const status = await closed;
      if (status !== 0) throw new Error(`${path.basename(program)} failed (${status})`);
    },
  };
}

// Rounds of ours and of the peer alternating, each an async function answering its seconds; then
// the figures of both and the ratios of the paired rounds (ours over the peer's).
export async function pairRounds(runs, ours, peer) {
  const result = { ours: [], peer: [] };
  for (let round = 0; round < runs; ++round) {
    result.ours.push(await ours());
    result.peer.push(await peer());
  }
  result.ratios = result.ours.map((t, i) => t / result.peer[i]);
  return result;
}

// "best b, median m" of seconds, in the unit given (1000 for ms), with the digits given.
export const bestMedian = (figures, scale = 1, digits = 4) =>
  `best ${(Math.min(...figures) * scale).toFixed(digits)}, median ${(median(figures) * scale).toFixed(digits)}`;

// The median of paired ratios with their range: "m [min-max]".
export const ratioRange = (ratios, digits = 2) =>
  `${median(ratios).toFixed(digits)} [${Math.min(...ratios).toFixed(digits)}-${Math.max(...ratios).toFixed(digits)}]`;
