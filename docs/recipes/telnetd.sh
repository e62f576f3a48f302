# inetutils telnetd does telnet and starts the door on a pty, one per caller; it negotiates
# character mode, so a bare telnet client needs nothing more:
socat TCP-LISTEN:2323,bind=127.0.0.1,reuseaddr,fork EXEC:'telnetd -h -E /srv/bbs/quenlow/stdio-door.sh',nofork
