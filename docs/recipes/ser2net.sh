# No modem at hand: a pty pair stands in for the serial cable (the door opens /srv/bbs/ttyS0 in
# place of /dev/ttyS0) and ser2net for the modem and the phone line, callers on port 2323 (plain
# bytes: a bare telnet client stays in line mode, sends at Enter only, and echoes each key itself
# beside the door's echo):
socat PTY,link=/srv/bbs/ttyS0,raw,echo=0 PTY,link=/srv/bbs/modem,raw,echo=0 &
ser2net -n -c /srv/bbs/ser2net.yaml
