POST
/System/Blockbout/CrewCreate.php
application/x-www-form-urlencoded
DeviceID=dev.Lead&PlayerName=Lead%2520Racer&CrewName=Fast%2520Five&HearthName=gkxx&CrewTag=FF5&CrewIcon=3&CrewMotto=We%2520go%2520%253cb%253efast%253c%252fb%253e%253b%2520always.&CrewPrivacy=0