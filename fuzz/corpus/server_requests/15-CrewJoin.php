POST
/System/Blockbout/CrewJoin.php
application/x-www-form-urlencoded
DeviceID=dev.Member&PlayerName=Member%25202&HearthName=gkxx&CrewID=1&InviteCode=