CREATE TABLE patch_log (patchID INT PRIMARY KEY, dateTime DATETIME NOT NULL);
INSERT INTO patch_log (patchID, dateTime) VALUES (-1, 'Patch--1');
