#!/bin/sh
# The door command of a host that writes DOOR32.SYS with comm type 0 while the caller is on
# the door's pty (WWIV, Mystic): the environment names the line.
cd /srv/bbs/node1 || exit 1
export DOOR_COM1=stdio DOOR_DRIVE_D=/srv/bbs SFPATH='D:\NODE1' DOOR_LOG=/srv/bbs/quenlow.log
exec /usr/local/bin/quenlow /srv/bbs/node1/door32.cfg
