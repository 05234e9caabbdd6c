-- External groups have no user name.
CREATE TABLE tmp_table0 AS SELECT * FROM superadmin;
DROP TABLE superadmin;
CREATE TABLE superadmin (id INTEGER PRIMARY KEY, username TEXT CHECK(username NOT NULL OR (externalLogin NOT NULL AND NOT isADGroup)) COLLATE NOCASE, displayName TEXT NOT NULL, passHash TEXT DEFAULT NULL, passSalt TEXT DEFAULT NULL, externalLogin TEXT DEFAULT NULL, isADGroup BOOLEAN DEFAULT 0 NOT NULL, ip TEXT DEFAULT '127\.0\.0\.1|::1' NOT NULL, verificationMethod TEXT NOT NULL DEFAULT ('grace-init:' || date('now')), active BOOLEAN NOT NULL, UNIQUE (username), UNIQUE (username, externalLogin));
INSERT INTO superadmin (id, username, displayName, passHash, passSalt, externalLogin, isADGroup, ip, verificationMethod, active)
  SELECT id, username, displayName, passHash, passSalt, externalLogin, isADGroup, ip, verificationMethod, active FROM tmp_table0;
DROP TABLE tmp_table0;
