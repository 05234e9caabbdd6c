-- The expiry date of a password reset.
ALTER TABLE user ADD COLUMN passExpirationDate DATETIME DEFAULT null;
