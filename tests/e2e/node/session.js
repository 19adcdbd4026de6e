'use strict';
// One node-firebird client session for dbtap's end-to-end tests.
//
//   node session.js '{"port":3051,"database":"/tmp/x.fdb","protocol":"10","scenario":"sql"}'
//
// protocol  "10"      offer only protocol 10 (the oldest node-firebird speaks)
//           "default" offer everything node-firebird knows (the server picks)
// scenario  "sql"     create a database, DDL, parameterised inserts, commit,
//                     rollback, selects (one with CR LF in its SQL), a failing
//                     insert, then drop the database
//           "hold"    attach to an existing database, say "ready", then keep
//                     querying until the connection is taken away
//
// The password comes from DBTAP_FB_PASSWORD. Every result is printed as one
// JSON line on stdout, with nothing in it that differs from run to run
// (no handles, no times), so that a run through dbtap can be compared with a
// run straight to the server. Login uses Legacy_Auth: it works with every
// protocol version and does not depend on the server's SRP salt.
const Firebird = require('node-firebird');

const args = JSON.parse(process.argv[2] || '{}');
const deadline = Number(args.timeoutMs || 20000);
setTimeout(() => {
  out({ step: 'timeout' });
  process.exit(3);
}, deadline).unref();

function out(record) {
  process.stdout.write(JSON.stringify(record) + '\n');
}

function options() {
  const o = {
    host: '127.0.0.1',
    port: Number(args.port),
    database: args.database,
    user: 'SYSDBA',
    password: process.env.DBTAP_FB_PASSWORD,
    pluginName: Firebird.AUTH_PLUGIN_LEGACY,
    wireCrypt: Firebird.WIRE_CRYPT_DISABLE,
    encoding: 'UTF8',
    lowercase_keys: false,
  };
  if (args.protocol === '10') o.maxNegotiatedProtocols = 1;
  return o;
}

function errorText(err) {
  return { gdscode: err.gdscode, message: String(err.message).split('\n')[0] };
}

// Every SQL text the session sends, printed at the end so that the test can
// look for each of them in the trace.
const statements = [];
let prepared = 0;
function query(target, sql, params) {
  prepared += 1;
  if (!statements.includes(sql)) statements.push(sql);
  return target.queryAsync(sql, params);
}

// node-firebird frees a statement without waiting for the answer, so a commit
// or rollback that follows at once may leave in the same block as that free
// and not be the block's first request. A short pause gives it a block of its
// own, as an interactive client would.
const pause = () => new Promise((resolve) => setTimeout(resolve, 25));

// Inserts, a select with CR LF inside its SQL text, commit and rollback.
async function sqlScenario() {
  const created = await Firebird.createAsync(options());
  out({ step: 'create', ok: true });
  await created.detachAsync();

  const db = await Firebird.attachAsync(options());
  out({ step: 'attach', ok: true });
  await query(db, 'CREATE TABLE PEOPLE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), SCORE NUMERIC(9,2))');

  let tr = await db.transactionAsync(Firebird.ISOLATION_READ_COMMITTED);
  const rows = [[1, 'Ada', 12.5], [2, 'Grace', 7.25], [3, 'Linus', 0]];
  for (const row of rows) {
    await query(tr, 'INSERT INTO PEOPLE (ID, NAME, SCORE) VALUES (?, ?, ?)', row);
  }
  await pause();
  await tr.commitAsync();
  out({ step: 'insert+commit', rows: rows.length });

  tr = await db.transactionAsync(Firebird.ISOLATION_READ_COMMITTED);
  await query(tr, 'INSERT INTO PEOPLE (ID, NAME, SCORE) VALUES (?, ?, ?)', [4, 'Rolled', 1]);
  const during = await query(tr, 'SELECT COUNT(*) AS N FROM PEOPLE');
  await pause();
  await tr.rollbackAsync();
  out({ step: 'insert+rollback', countInside: during[0].N });

  const selected = await query(db, 'SELECT ID, NAME, SCORE\r\nFROM PEOPLE\r\nWHERE ID >= ?\r\nORDER BY ID', [2]);
  out({ step: 'select-crlf', rows: selected });
  const all = await query(db, 'SELECT COUNT(*) AS N FROM PEOPLE');
  out({ step: 'count', n: all[0].N });

  try {
    await query(db, 'INSERT INTO PEOPLE (ID, NAME) VALUES (?, ?)', [1, 'Duplicate']);
    out({ step: 'duplicate', ok: true });
  } catch (err) {
    out({ step: 'duplicate', error: errorText(err) });
  }

  await db.dropAsync();
  out({ step: 'drop', ok: true });
  out({ step: 'statements', prepared, sql: statements });
}

// Stays connected and busy until the connection is closed under it.
async function holdScenario() {
  const db = await Firebird.attachAsync({ ...options(), isPool: true });
  db.on('error', () => {});
  const first = await db.queryAsync('SELECT 1 AS ONE FROM RDB$DATABASE');
  out({ step: 'ready', one: first[0].ONE });
  for (;;) {
    try {
      await db.queryAsync('SELECT 1 AS ONE FROM RDB$DATABASE');
    } catch (err) {
      out({ step: 'closed', message: String(err.message).split('\n')[0] });
      process.exit(0);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const scenarios = { sql: sqlScenario, hold: holdScenario };
(scenarios[args.scenario] || (() => Promise.reject(new Error('unknown scenario'))))()
  .then(() => process.exit(0))
  .catch((err) => {
    out({ step: 'failed', error: errorText(err) });
    process.exit(1);
  });
