-- The journal mode cannot change inside a transaction: end the patch transaction, switch, and open a new one.
COMMIT TRANSACTION;
PRAGMA journal_mode = WAL;
BEGIN EXCLUSIVE;
