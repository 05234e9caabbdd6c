-- User names that differ only in letter case collapse to one account.
CREATE TABLE tmp_table0 AS SELECT * FROM superadmin;
DROP TABLE superadmin;
CREATE TABLE superadmin (id INTEGER PRIMARY KEY, username TEXT NOT NULL COLLATE NOCASE, passHash TEXT DEFAULT NULL, passSalt TEXT DEFAULT NULL, isADGroup BOOLEAN DEFAULT 0 NOT NULL, ip TEXT DEFAULT '127\.0\.0\.1|::1' NOT NULL, verificationMethod TEXT NOT NULL DEFAULT ('grace-init:' || date('now')), active BOOLEAN NOT NULL, UNIQUE (username));
INSERT INTO superadmin (id, username, passHash, passSalt, isADGroup, ip, verificationMethod, active)
  SELECT id, username, passHash, passSalt, isADGroup, ip, verificationMethod, active FROM tmp_table0 GROUP BY username COLLATE NOCASE;
DROP TABLE tmp_table0;
