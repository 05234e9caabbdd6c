ALTER TABLE user ADD COLUMN acceptedConsent TEXT;
