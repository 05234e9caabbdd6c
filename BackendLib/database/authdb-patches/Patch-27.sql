UPDATE user SET email = login WHERE email = '' AND login LIKE '%@%';
