# socat hands the door a socket pair of plain bytes as descriptor 3, as a socket door host does:
socat TCP-LISTEN:2323,bind=127.0.0.1,reuseaddr,fork EXEC:/srv/bbs/socket-door.sh,fdin=3,fdout=3
