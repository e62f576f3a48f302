# socat starts the door on a pty of its own, the caller's bytes passed through as they are:
socat TCP-LISTEN:2323,bind=127.0.0.1,reuseaddr,fork EXEC:/srv/bbs/stdio-door.sh,pty,setsid,ctty
