CREATE TABLE tmp_table0 AS SELECT * FROM superadmin;
DROP TABLE superadmin;
CREATE TABLE superadmin (id INTEGER PRIMARY KEY, username TEXT NOT NULL, passHash TEXT DEFAULT NULL, passSalt TEXT DEFAULT NULL, isADGroup BOOLEAN DEFAULT 0 NOT NULL, ip TEXT DEFAULT '127\.0\.0\.1|::1' NOT NULL, verificationMethod TEXT NOT NULL DEFAULT ('grace-init:' || date('now')), UNIQUE (username));
INSERT INTO superadmin (id, username, passHash, passSalt, isADGroup, ip, verificationMethod)
  SELECT id, username, passHash, passSalt, isADGroup, ip, 'grace-init:' || date('now') FROM tmp_table0;
DROP TABLE tmp_table0;
