UPDATE user SET externalLogin = 'zov:' || login, login = NULL, passHash = NULL, passSalt = NULL WHERE passHash = 'LoginFromZOV';
